// PixelView: rows of pixels read in place, top row first, through a pointer and a stride (which
// is negative for a bottom-up bitmap). The capture stages and the encoders share it, so no stage
// copies a picture to hand it on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimwell {

struct PixelView {
    const std::uint8_t* top = nullptr;  // first byte of the top row
    std::ptrdiff_t stride = 0;          // bytes from one row to the next one down
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 32;

    const std::uint8_t* Row(std::int32_t y) const { return top + y * stride; }
    // Bytes that hold the pixels of one row (without any padding).
    std::size_t RowBytes() const {
        return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 7) / 8;
    }
    // The part {x, y, width, height} of this view; x must start on a byte.
    PixelView Part(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const {
        return {Row(y) + static_cast<std::ptrdiff_t>(x) * bitsPerPixel / 8, stride, w, h, bitsPerPixel};
    }
    bool Empty() const { return width <= 0 || height <= 0 || !top; }
};

}  // namespace glimwell
