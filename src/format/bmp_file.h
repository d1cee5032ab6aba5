// The BMP files that Bitmap-mode records carry as payloads: the headers the recorder writes for a
// region of 32-bit pixels, the one reader of BMP headers that measuring, admission and decoding
// share, and the decoder into RGB pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "format/bgrx_target.h"
#include "format/rgb_image.h"
#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::int32_t kBmpFileHeaderSize = 14;
inline constexpr std::int32_t kBmpInfoHeaderSize = 40;  // BITMAPINFOHEADER; V4 and V5 headers are longer
inline constexpr std::uint32_t kBmpRgb = 0;             // uncompressed rows
inline constexpr std::uint32_t kBmpBitFields = 3;       // uncompressed rows with colour masks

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

// What a BMP's headers say. bfSize is not read: recordings store only the pixel array's size
// there.
struct BmpHeader {
    std::uint32_t infoSize = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t offBits = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bottomUp = true;
    std::uint32_t colorsUsed = 0;
    std::uint64_t rowBytes = 0;    // 0 for compressed rows
    std::uint64_t pixelBytes = 0;  // for compressed rows, what the header claims
};

// Nothing when the bytes do not start with "BM" and a whole info header of 40 bytes or more
// (at most 4096), a positive width, a height other than 0, and, for uncompressed rows, a bit
// depth of 1, 4, 8, 16, 24 or 32.
std::optional<BmpHeader> ReadBmpHeader(ByteView bytes);

// Decodes an uncompressed BMP (bottom-up or top-down, 1, 4, 8 bits with colour table, 16 bits
// 5-5-5, 24 or 32 bits) into RGB. Nothing when the bytes are not such a BMP, claim more than
// `maxPixels` pixels, or are cut short; every offset is checked.
std::optional<RgbImage> DecodeBmp(ByteView bytes, std::uint64_t maxPixels);

// Decodes the same BMPs into the window of the image that `target` takes. False when
// DecodeBmp would give nothing, or the window does not lie inside the image.
bool DecodeBmpInto(ByteView bytes, std::uint64_t maxPixels, const BgrxTarget& target);

}  // namespace glimwell
