// The headers of the BMP file that the Bitmap mode stores for a region of 32-bit pixels, and the
// byte alignment of a region's left edge.
#pragma once

#include <cstdint>

#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::int32_t kBmpFileHeaderSize = 14;
inline constexpr std::int32_t kBmpInfoHeaderSize = 40;

struct RegionLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowBytes = 0;     // bytes of one row of the region, padded to 4
    std::int64_t pixelBytes = 0;   // rowBytes * height
};

// Appends the file header and the information header of a bottom-up 32-bit BMP, whose pixel
// rows follow at once. bfSize holds the size of the pixel rows alone, which every BMP reader we
// target accepts.
void AppendBmpHeaders(Bytes& out, const RegionLayout& layout);

// Pixels to which a left edge must be rounded down so that a region starts on a byte.
std::int32_t LeftAlignmentFor(std::int32_t bitsPerPixel);

}  // namespace glimwell
