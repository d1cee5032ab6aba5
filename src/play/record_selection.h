// Which records of a frame the renderer decodes and draws, decided before any decoding: only
// images the decoders may see, only rectangles that meet the picture, and no more pixels per
// frame than a few pictures' worth, so that one playback tick stays short whatever the frame holds.
#pragma once

#include <cstdint>
#include <vector>

#include "format/frame_format.h"
#include "platform/byte_buffer.h"
#include "play/image_extent.h"

namespace glimwell {

// A frame that rebuilds the whole screen carries the picture's area once; a few times that
// leaves room for overlapping records and the cursor's two. Small pictures get at least the
// floor, so that a handful of records always fits.
inline constexpr std::uint64_t kFramePixelsPerPicture = 4;
inline constexpr std::uint64_t kFramePixelFloor = 1 << 20;
// Every decode has a cost of its own besides its pixels: each record counts at least this
// many, so a frame of countless tiny images ends as soon as one of a few large ones.
inline constexpr std::uint64_t kMinRecordCost = 1024;

struct RecordToDraw {
    DecodedRecord record;
    AdmittedImage image;
};

// The pixels one frame may decode on a picture of the given size.
std::uint64_t FramePixelBudget(std::int32_t pictureWidth, std::int32_t pictureHeight);

// The records of `frame` to draw on a picture of the given size, in frame order: those whose
// payload AdmitImage accepts and whose rectangle (X, Y and the image's own size) meets the
// picture. Records are taken while their cost (pixels, at least kMinRecordCost each) fits
// FramePixelBudget; the first that does not ends the frame.
std::vector<RecordToDraw> SelectRecordsToDraw(ByteView frame, std::int32_t pictureWidth, std::int32_t pictureHeight);

}  // namespace glimwell
