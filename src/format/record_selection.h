// Which records of a frame the renderer decodes and draws, decided before any decoding: only
// images the decoders may see, only rectangles that meet the picture, and no more work per
// frame than a budget, so that one playback tick stays near a second whatever the frame holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/frame_format.h"
#include "platform/byte_buffer.h"
#include "format/image_extent.h"

namespace glimwell {

// The work of a frame is counted in pixel units: one unit is one pixel decoded and drawn.
// Measured under Wine on a 1920 x 1080 picture shown stretched (bench/hostile_frame_bench), a
// screen-sized image costs 150 to 225 ms, about 70 to 110 ns per pixel (1-bit BMP cheapest),
// and every record costs 1.1 to 1.4 ms besides, however small: decoding, two draws and the
// flush. A record therefore counts kRecordFixedCost units plus its pixels, plus one unit per
// kPayloadBytesPerUnit bytes of payload, which is copied and parsed whole (a recorder's payload
// holds at most four bytes per pixel, so this adds at most half a unit per pixel, while a
// bloated payload cannot pass unseen).
inline constexpr std::uint64_t kRecordFixedCost = 10240;
inline constexpr std::uint64_t kPayloadBytesPerUnit = 8;
// A frame may spend four pictures' worth of units: at 1920 x 1080 about 8.3 million, about a
// second of the dearest records measured (some 800 tiny ones), and two or three screen-sized
// images once their bytes count. Our own recorder stays well inside it: a frame holds either
// few large regions (the whole screen at most, cut into a few dozen bands by the encoding
// workers) or many small ones, and change detection cannot leave more than about one unmerged
// region per 6000 pixels of screen (one 16-pixel block in five across any five sampled rows,
// every 15th row). At 1920 x 1080 that is at most about 360 regions of 16 x 30 pixels, 4
// million units with the cursor's two squares; a whole screen in 70 bands of 32-bit BMP is 3.8
// million. Small pictures get at least the floor, so that a handful of records always fits.
inline constexpr std::uint64_t kFrameBudgetPictures = 4;
inline constexpr std::uint64_t kFrameBudgetFloor = 1 << 20;
// Records looked at per frame, drawn or not (refused payloads, rectangles off the picture):
// far more than any recording of ours holds, and a few tens of milliseconds of header checks.
inline constexpr std::size_t kMaxRecordsExamined = 1 << 16;

struct RecordToDraw {
    DecodedRecord record;
    AdmittedImage image;
};

// The units one frame may spend on a picture of the given size.
std::uint64_t FrameBudget(std::int32_t pictureWidth, std::int32_t pictureHeight);

// The units decoding and drawing one admitted record costs.
std::uint64_t RecordCost(const AdmittedImage& image, std::size_t payloadBytes);

// The records of `frame` to draw on a picture of the given size, in frame order: among its
// first kMaxRecordsExamined records, those whose payload AdmitImage accepts and whose rectangle
// (X, Y and the image's own size) meets the picture. Records are taken while their RecordCost
// fits FrameBudget; the first that does not ends the frame.
std::vector<RecordToDraw> SelectRecordsToDraw(ByteView frame, std::int32_t pictureWidth, std::int32_t pictureHeight);

}  // namespace glimwell
