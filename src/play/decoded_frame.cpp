// Decoding a frame into picture patches and copying them into the picture.
#include "play/decoded_frame.h"

#include <algorithm>
#include <cstring>

#include "format/image_extent.h"
#include "format/payload_decoder.h"
#include "format/record_selection.h"

namespace glimwell {

std::size_t DecodedFrame::PixelBytes() const {
    std::size_t total = 0;
    for (const PicturePatch& patch : patches) total += patch.pixels.size();
    return total;
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (!a.HasPixels()) return b;
    if (!b.HasPixels()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

DecodedFrame DecodeFrame(ByteView frame, std::int64_t index, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    DecodedFrame decoded;
    decoded.index = index;
    for (const RecordToDraw& record : SelectRecordsToDraw(frame, pictureWidth, pictureHeight)) {
        const auto image = DecodePayload(record.record.payload, kMaxImagePixels);
        if (!image) continue;
        const std::int32_t x = record.record.x, y = record.record.y;
        const PixelRect clip{std::max(x, 0), std::max(y, 0), static_cast<std::int32_t>(std::min<std::int64_t>(
                                                                 std::int64_t{x} + image->width, pictureWidth)),
                             static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{y} + image->height,
                                                                              pictureHeight))};
        if (!clip.HasPixels()) continue;
        PicturePatch patch;
        patch.place = clip;
        const std::size_t rowBytes = static_cast<std::size_t>(clip.Width()) * kPictureBytesPerPixel;
        patch.pixels.resize(rowBytes * static_cast<std::size_t>(clip.Height()));
        for (std::int32_t row = clip.top; row < clip.bottom; ++row) {
            const std::uint8_t* src = image->Row(row - y) + static_cast<std::size_t>(clip.left - x) * 3;
            std::uint8_t* dst = patch.pixels.data() + static_cast<std::size_t>(row - clip.top) * rowBytes;
            for (std::int32_t column = 0; column < clip.Width(); ++column, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 0;
            }
        }
        decoded.patches.push_back(std::move(patch));
    }
    return decoded;
}

PixelRect ApplyDecodedFrame(const DecodedFrame& frame, const PictureView& picture) {
    PixelRect covered;
    for (const PicturePatch& patch : frame.patches) {
        const PixelRect place{std::max(patch.place.left, 0), std::max(patch.place.top, 0),
                              std::min(patch.place.right, picture.width), std::min(patch.place.bottom, picture.height)};
        if (!place.HasPixels()) continue;
        const std::size_t patchStride = static_cast<std::size_t>(patch.place.Width()) * kPictureBytesPerPixel;
        if (patch.pixels.size() < patchStride * static_cast<std::size_t>(patch.place.Height())) continue;
        const std::size_t rowBytes = static_cast<std::size_t>(place.Width()) * kPictureBytesPerPixel;
        for (std::int32_t row = place.top; row < place.bottom; ++row) {
            const std::uint8_t* src = patch.pixels.data() + static_cast<std::size_t>(row - patch.place.top) * patchStride +
                                      static_cast<std::size_t>(place.left - patch.place.left) * kPictureBytesPerPixel;
            std::memcpy(picture.Row(row) + static_cast<std::size_t>(place.left) * kPictureBytesPerPixel, src, rowBytes);
        }
        covered = Union(covered, place);
    }
    return covered;
}

}  // namespace glimwell
