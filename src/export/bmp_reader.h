// Decodes the BMP files that recordings hold as payloads: uncompressed bottom-up or top-down
// rows at 1, 4, 8 (with colour table), 16 (5-5-5), 24 or 32 bits per pixel. The file-size field
// is not trusted (recordings store the pixel-array size there); every offset is checked.
#pragma once

#include <optional>

#include "export/rgb_image.h"

namespace glimwell {

// Nothing when the bytes are not such a BMP, claim more than `maxPixels` pixels, or are cut short.
std::optional<RgbImage> DecodeBmp(ByteView bytes, std::uint64_t maxPixels);

}  // namespace glimwell
