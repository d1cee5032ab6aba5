// The picture to I420 through libyuv, whose row functions use the SIMD instructions of the
// running processor (SSSE3, AVX2). Its "ARGB" is our layout: blue, green, red, unused in memory
// (the unused byte is not read).
#include "export/i420_picture.h"

#include <algorithm>
#include <cstring>

#include <libyuv/convert.h>

namespace glimwell {

namespace {
std::size_t Area(std::int32_t w, std::int32_t h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }
}  // namespace

I420Picture::I420Picture(std::int32_t width, std::int32_t height)
    : width_((width + 1) & ~1), height_((height + 1) & ~1), y_(Area(width_, height_), 16),
      u_(Area(width_ / 2, height_ / 2), 128), v_(Area(width_ / 2, height_ / 2), 128) {}

namespace {
// The area widened to even edges (chroma covers 2 x 2 pixels, so no pair is half converted)
// and clipped to the picture.
PixelRect EvenArea(const PictureView& picture, const PixelRect& area) {
    return {std::max(area.left, 0) & ~1, std::max(area.top, 0) & ~1, std::min((area.right + 1) & ~1, picture.width),
            std::min((area.bottom + 1) & ~1, picture.height)};
}
}  // namespace

void ConvertToI420(const PictureView& picture, const PixelRect& area, std::uint8_t* y, int strideY, std::uint8_t* u,
                      std::uint8_t* v, int strideUv) {
    const PixelRect even = EvenArea(picture, area);
    if (!even.HasPixels()) return;
    const auto at = [](std::int32_t row, int stride, std::int32_t column) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(column);
    };
    libyuv::ARGBToI420(picture.Row(even.top) + static_cast<std::size_t>(even.left) * kPictureBytesPerPixel,
                       static_cast<int>(picture.stride),
                       y + at(even.top, strideY, even.left), strideY, u + at(even.top / 2, strideUv, even.left / 2),
                       strideUv, v + at(even.top / 2, strideUv, even.left / 2), strideUv, even.Width(), even.Height());
}

void I420Picture::Convert(const PictureView& picture, const PixelRect& area) {
    const PixelRect even = EvenArea(picture, area);
    if (!even.HasPixels()) return;
    ConvertToI420(picture, area, y_.data(), StrideY(), u_.data(), v_.data(), StrideUv());
    const std::int32_t top = even.top, bottom = even.bottom, right = even.right;
    // An odd picture's padding repeats its last column and row (chroma already covers them).
    if (right == picture.width && picture.width != width_)
        for (std::int32_t row = top; row < bottom; ++row) {
            std::uint8_t* line = y_.data() + Area(row, width_);
            line[width_ - 1] = line[width_ - 2];
        }
    if (bottom == picture.height && picture.height != height_)
        std::memcpy(y_.data() + Area(height_ - 1, width_), y_.data() + Area(height_ - 2, width_), static_cast<std::size_t>(width_));
}

}  // namespace glimwell
