// A picture as the exporters handle it: 8-bit red, green, blue per pixel, rows top-down without
// padding. Decoded payloads and the rebuilt screen both use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_buffer.h"

namespace glimwell {

struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes pixels;  // width * height * 3 bytes

    RgbImage() = default;
    RgbImage(std::int32_t w, std::int32_t h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0) {}

    std::uint8_t* Row(std::int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * Stride(); }
    const std::uint8_t* Row(std::int32_t y) const { return pixels.data() + static_cast<std::size_t>(y) * Stride(); }
    std::size_t Stride() const { return static_cast<std::size_t>(width) * 3; }
};

}  // namespace glimwell
