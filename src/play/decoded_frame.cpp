// Decoding a frame into picture patches and copying them into the picture.
#include "play/decoded_frame.h"

#include <algorithm>
#include <cstring>

#include "format/bgrx_target.h"
#include "format/image_extent.h"
#include "format/payload_decoder.h"

namespace glimwell {

// Sums the sizes of the patch buffers, not their capacities; FrameDecoder adds and subtracts this
// same figure for its queue, so a frame's patches must not change while it is queued.
std::size_t DecodedFrame::PixelBytes() const {
    std::size_t total = 0;
    for (const PicturePatch& patch : patches) total += patch.pixels.size();
    return total;
}

Bytes PatchBufferPool::Take(std::size_t bytes) {
    Bytes buffer;
    {
        std::lock_guard lock(mutex_);
        // The smallest kept buffer that is large enough, so that large ones stay for large changes.
        auto best = buffers_.end();
        // A linear scan for the smallest capacity that still fits: with 8 MB and 1 MB kept, a
        // request for 0.5 MB takes the 1 MB buffer and leaves the 8 MB one for a whole picture.
        for (auto it = buffers_.begin(); it != buffers_.end(); ++it)
            if (it->capacity() >= bytes && (best == buffers_.end() || it->capacity() < best->capacity())) best = it;
        if (best != buffers_.end()) {
            // bytes_ counts kept capacity, so it drops by the capacity leaving the pool, not by
            // the size asked for.
            bytes_ -= best->capacity();
            buffer = std::move(*best);
            buffers_.erase(best);
        }
    }
    // Resized outside the lock, so when nothing fit, the fresh allocation does not hold up the
    // other threads.
    buffer.resize(bytes);
    return buffer;
}

void PatchBufferPool::Give(Bytes&& buffer) {
    const std::size_t capacity = buffer.capacity();
    std::lock_guard lock(mutex_);
    // The buffer is dropped rather than kept when it holds nothing or would push the pool past its
    // cap: with a 64 MB cap and 60 MB kept, an 8 MB buffer is not kept.
    if (capacity == 0 || bytes_ + capacity > maxBytes_) return;
    bytes_ += capacity;
    buffers_.push_back(std::move(buffer));
}

void PatchBufferPool::Give(DecodedFrame&& frame) {
    for (PicturePatch& patch : frame.patches) Give(std::move(patch.pixels));
    // The moved-from buffers are left behind, so the frame ends with no patches at all.
    frame.patches.clear();
}

PixelRect RecordPlace(const RecordToDraw& record, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    // The record's own rectangle clipped to the picture; it can be empty when the record lies
    // wholly outside.
    return Intersect(RecordRect(record.record, record.image), PixelRect{0, 0, pictureWidth, pictureHeight});
}

DecodedFrame DecodeFrame(ByteView frame, std::int64_t index, std::int32_t pictureWidth, std::int32_t pictureHeight,
                         PatchBufferPool* pool) {
    return DecodeRecords(SelectRecordsToDraw(frame, pictureWidth, pictureHeight), index, pictureWidth, pictureHeight,
                         pool);
}

DecodedFrame DecodeRecords(std::span<const RecordToDraw> records, std::int64_t index, std::int32_t pictureWidth,
                           std::int32_t pictureHeight, PatchBufferPool* pool, bool* allDecoded) {
    DecodedFrame decoded;
    decoded.index = index;
    for (const RecordToDraw& record : records) {
        const PixelRect clip = RecordPlace(record, pictureWidth, pictureHeight);
        // Records wholly outside the picture take no buffer and are never decoded.
        if (!clip.HasPixels()) continue;
        const std::int64_t x = record.record.x, y = record.record.y;
        const std::size_t rowBytes = static_cast<std::size_t>(clip.Width()) * kPictureBytesPerPixel;
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(clip.Height());
        PicturePatch patch{clip, pool ? pool->Take(bytes) : Bytes(bytes)};
        // The offsets tell the decoder how much of the record the clip cut away: a record at x =
        // -10 clipped to left 0 writes from its column 10 on, so only visible pixels land in the
        // patch.
        const BgrxTarget target{patch.pixels.data(), rowBytes, static_cast<std::int32_t>(clip.left - x),
                                static_cast<std::int32_t>(clip.top - y), clip.Width(), clip.Height()};
        // A failed record gives its buffer back and is left out; the frame keeps the records that
        // did decode.
        if (!DecodePayloadInto(record.record.payload, kMaxImagePixels, target)) {
            if (pool) pool->Give(std::move(patch.pixels));
            if (allDecoded) *allDecoded = false;
            continue;
        }
        decoded.patches.push_back(std::move(patch));
    }
    return decoded;
}

PixelRect ApplyDecodedFrame(const DecodedFrame& frame, const PictureView& picture) {
    PixelRect covered;
    for (const PicturePatch& patch : frame.patches) {
        // Clipped again because the picture may differ in size from the one the frame was decoded
        // for.
        const PixelRect place = Intersect(patch.place, PixelRect{0, 0, picture.width, picture.height});
        if (!place.HasPixels()) continue;
        const std::size_t patchStride = static_cast<std::size_t>(patch.place.Width()) * kPictureBytesPerPixel;
        // A patch whose buffer is shorter than its place needs is skipped rather than read past
        // its end.
        if (patch.pixels.size() < patchStride * static_cast<std::size_t>(patch.place.Height())) continue;
        const std::size_t rowBytes = static_cast<std::size_t>(place.Width()) * kPictureBytesPerPixel;
        for (std::int32_t row = place.top; row < place.bottom; ++row) {
            const std::uint8_t* src = patch.pixels.data() + static_cast<std::size_t>(row - patch.place.top) * patchStride +
                                      static_cast<std::size_t>(place.left - patch.place.left) * kPictureBytesPerPixel;
            std::memcpy(picture.Row(row) + static_cast<std::size_t>(place.left) * kPictureBytesPerPixel, src, rowBytes);
        }
        // The covered area grows by each place actually copied, through Union.
        covered = Union(covered, place);
    }
    return covered;
}

}  // namespace glimwell
