// A frame decoded for the player: the pixels of its records, already clipped to the picture and
// in the picture's own layout (blue, green, red, unused; rows top-down), so applying it is a
// copy of rows. Decoding happens off the window's thread; applying on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "format/pixel_rect.h"
#include "format/record_selection.h"
#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::size_t kPictureBytesPerPixel = 4;

// A picture in memory owned elsewhere (the player's DIB section, or a copy of it).
struct PictureView {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;  // bytes per row

    std::uint8_t* Row(std::int32_t y) const { return pixels + static_cast<std::size_t>(y) * stride; }
    std::size_t Bytes() const { return stride * static_cast<std::size_t>(height); }
};

// One record's pixels, at its place in the picture; rows of width × 4 bytes.
struct PicturePatch {
    PixelRect place;
    Bytes pixels;
};

struct DecodedFrame {
    std::int64_t index = 0;
    std::vector<PicturePatch> patches;
    // Set when the patches hold the whole picture (after a seek): applying replaces it.
    bool wholePicture = false;

    std::size_t PixelBytes() const;
};

// The pixel buffers of frames already applied, kept to decode later frames into. A large change
// decoded into fresh memory costs more in the system's zeroing of new pages than in decoding
// (a whole 1080p picture is 8 MB); reused buffers cost nothing of the kind. Shared by the
// threads that decode and apply.
class PatchBufferPool {
public:
    explicit PatchBufferPool(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    // A buffer of `bytes` bytes whose contents are undefined: a kept one when one is large enough.
    Bytes Take(std::size_t bytes);
    // Keeps the buffer, or the frame's buffers, while the pool has room for them.
    void Give(Bytes&& buffer);
    void Give(DecodedFrame&& frame);

private:
    std::mutex mutex_;
    std::vector<Bytes> buffers_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
};

// Decodes the records of `frame` that the player draws on a picture of the given size (the
// records SelectRecordsToDraw keeps: admitted images, inside the picture, within the frame's
// budget) with the field decoders, each straight into its patch, which comes from `pool` when
// there is one. Records that do not decode are left out.
DecodedFrame DecodeFrame(ByteView frame, std::int64_t index, std::int32_t pictureWidth, std::int32_t pictureHeight,
                         PatchBufferPool* pool = nullptr);

// The same for records selected before; `allDecoded`, when given, is cleared when one of them
// does not decode.
DecodedFrame DecodeRecords(std::span<const RecordToDraw> records, std::int64_t index, std::int32_t pictureWidth,
                           std::int32_t pictureHeight, PatchBufferPool* pool = nullptr, bool* allDecoded = nullptr);

// Where a selected record lands on a picture of the given size.
PixelRect RecordPlace(const RecordToDraw& record, std::int32_t pictureWidth, std::int32_t pictureHeight);

// Copies the patches into `picture` in order; returns the area they covered (empty for none).
PixelRect ApplyDecodedFrame(const DecodedFrame& frame, const PictureView& picture);

}  // namespace glimwell
