// Where a payload decoder writes an image straight into the player's picture layout: 32 bits a
// pixel (blue, green, red, and an unused byte set to 255), rows top-down. The target takes a
// window of the image, the columns [left, left + columns) of the rows [top, top + rows); image
// row r goes to `pixels + (r - top) * stride`. Decoding into it needs no picture of the whole
// image in between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/picture_view.h"

namespace glimwell {

struct BgrxTarget {
    std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;

    // True when the window lies inside an image of the given size and holds a pixel.
    bool FitsImage(std::uint64_t width, std::uint64_t height) const {
        return pixels && left >= 0 && top >= 0 && columns > 0 && rows > 0 &&
               static_cast<std::uint64_t>(left) + static_cast<std::uint64_t>(columns) <= width &&
               static_cast<std::uint64_t>(top) + static_cast<std::uint64_t>(rows) <= height;
    }
    bool HasRow(std::int64_t imageRow) const { return imageRow >= top && imageRow < std::int64_t{top} + rows; }
    std::uint8_t* Row(std::int64_t imageRow) const {
        return pixels + static_cast<std::size_t>(imageRow - top) * stride;
    }
};

// `count` pixels of red, green, blue to blue, green, red, unused.
inline void RgbToBgrx(const std::uint8_t* rgb, std::size_t count, std::uint8_t* bgrx) {
    for (std::size_t i = 0; i < count; ++i, rgb += 3, bgrx += 4) {
        bgrx[0] = rgb[2];
        bgrx[1] = rgb[1];
        bgrx[2] = rgb[0];
        bgrx[3] = kBgrxUnused;
    }
}

}  // namespace glimwell
