// The drawing rule, one for the player and export: of a frame's records, those that
// SelectRecordsToDraw keeps (admitted images that meet the picture, within the frame's budget)
// are decoded, each straight into a patch clipped to the picture and in the picture's own
// layout, and the patches are copied into the picture in frame order. Records that do not decode
// are left out. The player decodes a frame's patches on a worker and applies them on the
// window's thread; export decodes and applies each record in turn (DrawFrame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "format/image_extent.h"
#include "format/picture_view.h"
#include "format/pixel_rect.h"
#include "format/record_selection.h"
#include "platform/byte_buffer.h"

namespace glimwell {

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

// Where a selected record lands on a picture of the given size.
PixelRect RecordPlace(const RecordToDraw& record, std::int32_t pictureWidth, std::int32_t pictureHeight);

// Decodes one selected record into its patch (its place on the picture, clipped), in a buffer
// from `pool` when there is one. Nothing when the record lies off the picture, or does not decode
// (its image claims more than `maxPixels` pixels, or is damaged); the buffer then goes back.
std::optional<PicturePatch> DecodeRecordPatch(const RecordToDraw& record, std::int32_t pictureWidth,
                                              std::int32_t pictureHeight, PatchBufferPool* pool = nullptr,
                                              std::uint64_t maxPixels = kMaxImagePixels);

// Decodes the records of `frame` that are drawn on a picture of the given size, each into its
// patch, for applying later.
DecodedFrame DecodeFrame(ByteView frame, std::int64_t index, std::int32_t pictureWidth, std::int32_t pictureHeight,
                         PatchBufferPool* pool = nullptr);

// The same for records selected before; `allDecoded`, when given, is cleared when one of them
// does not decode.
DecodedFrame DecodeRecords(std::span<const RecordToDraw> records, std::int64_t index, std::int32_t pictureWidth,
                           std::int32_t pictureHeight, PatchBufferPool* pool = nullptr, bool* allDecoded = nullptr);

// Copies one patch into `picture`, clipped to it; returns the area it covered. When `changed` is
// given, it grows by the box of the pixels whose colour the patch really changed (rows compared
// while they are in the cache anyway), so that a repaint of what was there changes nothing.
PixelRect ApplyPatch(const PicturePatch& patch, const PictureView& picture, PixelRect* changed = nullptr);

// Copies the patches into `picture` in order; returns the area they covered (empty for none).
PixelRect ApplyDecodedFrame(const DecodedFrame& frame, const PictureView& picture, PixelRect* changed = nullptr);

// Decodes and applies the records of `frame` one at a time, so that at most one patch is in
// memory (export, which holds no queue of frames); `pool` gives the patch's buffer back between
// records. Records whose image claims more than `maxPixels` pixels are not decoded. Returns the
// area covered; `changed` as for ApplyPatch.
PixelRect DrawFrame(ByteView frame, const PictureView& picture, PatchBufferPool& pool, std::uint64_t maxPixels,
                    PixelRect* changed = nullptr);

}  // namespace glimwell
