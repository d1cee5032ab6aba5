// Which records of a frame the renderer decodes and draws, decided before any decoding: only
// images the decoders may see, only rectangles that meet the picture, and no more work per
// frame than a budget, so that one playback tick stays near a second whatever the frame holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/frame_format.h"
#include "format/image_extent.h"
#include "format/pixel_rect.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// The work of a frame is counted in pixel units: one unit is one pixel decoded and drawn. Every
// record also costs a fixed amount however small it is (decoding, drawing), and its payload is
// copied and parsed whole, so a record counts kRecordFixedCost units plus its pixels plus one
// unit per kPayloadBytesPerUnit payload bytes: a bloated payload cannot pass unseen, while a
// recorder's payload (at most four bytes per pixel) adds at most half a unit per pixel.
inline constexpr std::uint64_t kRecordFixedCost = 10240;
inline constexpr std::uint64_t kPayloadBytesPerUnit = 8;
// A frame may spend four pictures' worth of units, about a second of the dearest records
// (bench/hostile_frame_bench measures them). Our own recorder's frames stay well inside it:
// a whole screen cut into bands, or the few hundred small regions that change detection can
// leave at most, plus the cursor's two squares. Small pictures get at least the floor, so that
// a handful of records always fits.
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

// The rectangle a record paints: its place and its image's own size, not clipped to any picture.
// Places are 16-bit and sides at most kMaxImageSide, so the sums fit.
inline PixelRect RecordRect(const DecodedRecord& record, const AdmittedImage& image) {
    return {record.x, record.y, record.x + static_cast<std::int32_t>(image.width),
            record.y + static_cast<std::int32_t>(image.height)};
}

// The records of `frame` to draw on a picture of the given size, in frame order: among its
// first kMaxRecordsExamined records, those whose payload AdmitImage accepts and whose rectangle
// (X, Y and the image's own size) meets the picture. Records are taken while their RecordCost
// fits FrameBudget; the first that does not ends the frame.
std::vector<RecordToDraw> SelectRecordsToDraw(ByteView frame, std::int32_t pictureWidth, std::int32_t pictureHeight);

}  // namespace glimwell
