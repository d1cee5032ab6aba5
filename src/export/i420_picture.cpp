// RGB to I420 through libyuv, whose row functions use the SIMD instructions of the running
// processor (SSSE3, AVX2). Its "RAW" order is ours: red, green, blue in memory.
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

void I420Picture::Convert(const RgbImage& picture, const PixelRect& area) {
    // Chroma covers 2 x 2 pixels: widen to even edges so no pair is half converted.
    const std::int32_t left = std::max(area.left, 0) & ~1, top = std::max(area.top, 0) & ~1;
    const std::int32_t right = std::min((area.right + 1) & ~1, picture.width);
    const std::int32_t bottom = std::min((area.bottom + 1) & ~1, picture.height);
    if (right <= left || bottom <= top) return;
    std::uint8_t* y = y_.data() + Area(top, width_) + static_cast<std::size_t>(left);
    std::uint8_t* u = u_.data() + Area(top / 2, width_ / 2) + static_cast<std::size_t>(left / 2);
    std::uint8_t* v = v_.data() + Area(top / 2, width_ / 2) + static_cast<std::size_t>(left / 2);
    libyuv::RAWToI420(picture.Row(top) + static_cast<std::size_t>(left) * 3, static_cast<int>(picture.Stride()), y,
                      StrideY(), u, StrideUv(), v, StrideUv(), right - left, bottom - top);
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
