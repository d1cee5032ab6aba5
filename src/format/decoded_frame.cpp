// Decoding records into picture patches and copying them into the picture.
#include "format/decoded_frame.h"

#include <algorithm>
#include <cstring>

#include "format/bgrx_target.h"
#include "format/image_extent.h"
#include "format/payload_decoder.h"

namespace glimwell {

// Sums the sizes of the patch buffers, not their capacities.
std::size_t DecodedFrame::PixelBytes() const {
    std::size_t total = 0;
    for (const PicturePatch& patch : patches) total += patch.pixels.size();
    return total;
}

// Picks the smallest kept buffer that has enough capacity, or makes a fresh one; the resize
// happens after the lock is released.
Bytes PatchBufferPool::Take(std::size_t bytes) {
    Bytes buffer;
    {
        std::lock_guard lock(mutex_);
        // The smallest kept buffer that is large enough, so that large ones stay for large changes.
        auto best = buffers_.end();
        for (auto it = buffers_.begin(); it != buffers_.end(); ++it)
            if (it->capacity() >= bytes && (best == buffers_.end() || it->capacity() < best->capacity())) best = it;
        if (best != buffers_.end()) {
            // bytes_ counts the capacities of the kept buffers, so it drops by the capacity that
            // is taken out.
            bytes_ -= best->capacity();
            buffer = std::move(*best);
            buffers_.erase(best);
        }
    }
    buffer.resize(bytes);
    return buffer;
}

void PatchBufferPool::Give(Bytes&& buffer) {
    const std::size_t capacity = buffer.capacity();
    std::lock_guard lock(mutex_);
    // Empty buffers, and any buffer larger than the whole limit, are not kept and are freed when
    // this returns.
    if (capacity == 0 || capacity > maxBytes_) return;
    // A larger buffer is worth more than smaller kept ones: they make room for it, so that a
    // large change after small ones does not take fresh memory each time.
    while (bytes_ + capacity > maxBytes_) {
        const auto smallest = std::min_element(buffers_.begin(), buffers_.end(), [](const Bytes& a, const Bytes& b) {
            return a.capacity() < b.capacity();
        });
        if (smallest == buffers_.end() || smallest->capacity() >= capacity) return;
        bytes_ -= smallest->capacity();
        buffers_.erase(smallest);
    }
    bytes_ += capacity;
    buffers_.push_back(std::move(buffer));
}

void PatchBufferPool::Give(DecodedFrame&& frame) {
    // The patches are cleared so that the frame keeps no moved-from buffers.
    for (PicturePatch& patch : frame.patches) Give(std::move(patch.pixels));
    frame.patches.clear();
}

// A record's rectangle, in the recording's coordinates, may reach past the picture, so it is
// clipped to the picture here.
PixelRect RecordPlace(const RecordToDraw& record, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    return Intersect(RecordRect(record.record, record.image), PixelRect{0, 0, pictureWidth, pictureHeight});
}

std::optional<PicturePatch> DecodeRecordPatch(const RecordToDraw& record, std::int32_t pictureWidth,
                                              std::int32_t pictureHeight, PatchBufferPool* pool,
                                              std::uint64_t maxPixels) {
    const PixelRect clip = RecordPlace(record, pictureWidth, pictureHeight);
    if (!clip.HasPixels()) return std::nullopt;
    const std::int64_t x = record.record.x, y = record.record.y;
    const std::size_t rowBytes = static_cast<std::size_t>(clip.Width()) * kPictureBytesPerPixel;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(clip.Height());
    PicturePatch patch{clip, pool ? pool->Take(bytes) : Bytes(bytes)};
    // The window is the clipped area relative to the record's origin: a record at x -10 clipped at
    // 0 decodes its image columns from 10 on.
    const BgrxTarget target{patch.pixels.data(), rowBytes, static_cast<std::int32_t>(clip.left - x),
                            static_cast<std::int32_t>(clip.top - y), clip.Width(), clip.Height()};
    // When decoding fails, the buffer goes back to the pool instead of being freed.
    if (!DecodePayloadInto(record.record.payload, maxPixels, target)) {
        if (pool) pool->Give(std::move(patch.pixels));
        return std::nullopt;
    }
    return patch;
}

DecodedFrame DecodeFrame(ByteView frame, std::int64_t index, std::int32_t pictureWidth, std::int32_t pictureHeight,
                         PatchBufferPool* pool) {
    return DecodeRecords(SelectRecordsToDraw(frame, pictureWidth, pictureHeight), index, pictureWidth, pictureHeight,
                         pool);
}

// allDecoded is only ever set to false, so the caller starts it at true; records that lie wholly
// outside the picture do not clear it.
DecodedFrame DecodeRecords(std::span<const RecordToDraw> records, std::int64_t index, std::int32_t pictureWidth,
                           std::int32_t pictureHeight, PatchBufferPool* pool, bool* allDecoded) {
    DecodedFrame decoded;
    decoded.index = index;
    for (const RecordToDraw& record : records) {
        std::optional<PicturePatch> patch = DecodeRecordPatch(record, pictureWidth, pictureHeight, pool);
        if (patch) {
            decoded.patches.push_back(std::move(*patch));
        } else if (allDecoded && RecordPlace(record, pictureWidth, pictureHeight).HasPixels()) {
            *allDecoded = false;
        }
    }
    return decoded;
}

// Returns the clipped place even when no byte differed; returns an empty rectangle when the patch
// holds fewer bytes than its place needs.
PixelRect ApplyPatch(const PicturePatch& patch, const PictureView& picture, PixelRect* changed) {
    const PixelRect place = Intersect(patch.place, PixelRect{0, 0, picture.width, picture.height});
    if (!place.HasPixels()) return {};
    const std::size_t patchStride = static_cast<std::size_t>(patch.place.Width()) * kPictureBytesPerPixel;
    if (patch.pixels.size() < patchStride * static_cast<std::size_t>(patch.place.Height())) return {};
    const std::size_t rowBytes = static_cast<std::size_t>(place.Width()) * kPictureBytesPerPixel;
    for (std::int32_t row = place.top; row < place.bottom; ++row) {
        const std::uint8_t* src = patch.pixels.data() + static_cast<std::size_t>(row - patch.place.top) * patchStride +
                                  static_cast<std::size_t>(place.left - patch.place.left) * kPictureBytesPerPixel;
        std::uint8_t* dst = picture.Row(row) + static_cast<std::size_t>(place.left) * kPictureBytesPerPixel;
        if (!changed) {
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        // Identical rows are skipped and leave changed as it was.
        if (std::memcmp(dst, src, rowBytes) == 0) continue;
        // Only the columns between the first and the last differing pixel are copied and count.
        std::size_t first = 0, last = rowBytes;
        while (dst[first] == src[first]) ++first;
        while (dst[last - 1] == src[last - 1]) --last;
        // The memcmp above found a difference, so both scans stop inside the row; first is rounded
        // down and last rounded up to whole pixels: with 4-byte pixels, bytes 5 to 9 become bytes
        // 4 to 12, pixels 1 to 3.
        first -= first % kPictureBytesPerPixel;
        last += (kPictureBytesPerPixel - last % kPictureBytesPerPixel) % kPictureBytesPerPixel;
        std::memcpy(dst + first, src + first, last - first);
        *changed = Union(*changed, {place.left + static_cast<std::int32_t>(first / kPictureBytesPerPixel), row,
                                    place.left + static_cast<std::int32_t>(last / kPictureBytesPerPixel), row + 1});
    }
    return place;
}

// Patches are applied in order, so a later one overwrites an earlier one where they overlap; the
// result is the bounding rectangle of every place applied.
PixelRect ApplyDecodedFrame(const DecodedFrame& frame, const PictureView& picture, PixelRect* changed) {
    PixelRect covered;
    for (const PicturePatch& patch : frame.patches) covered = Union(covered, ApplyPatch(patch, picture, changed));
    return covered;
}

// Decodes and applies one record at a time and gives each buffer back to the pool at once, so at
// most one patch is held at any moment.
PixelRect DrawFrame(ByteView frame, const PictureView& picture, PatchBufferPool& pool, std::uint64_t maxPixels,
                    PixelRect* changed) {
    PixelRect covered;
    for (const RecordToDraw& record : SelectRecordsToDraw(frame, picture.width, picture.height)) {
        std::optional<PicturePatch> patch = DecodeRecordPatch(record, picture.width, picture.height, &pool, maxPixels);
        if (!patch) continue;
        covered = Union(covered, ApplyPatch(*patch, picture, changed));
        pool.Give(std::move(patch->pixels));
    }
    return covered;
}

}  // namespace glimwell
