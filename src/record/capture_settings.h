// How the screen capturer turns the caller's recording options into its own settings, and the
// row sizes that follow from the screen width and colour depth.
#pragma once

#include <cstdint>

#include "format/frame_format.h"

namespace glimwell {

inline constexpr CompressionMode kDefaultCompression = CompressionMode::Png;
// Recordings sample every 15th screen row; a step outside 1..kMaxRowStep becomes every 17th.
inline constexpr std::int32_t kRecordingRowStep = 15;
inline constexpr std::int32_t kFallbackRowStep = 17;
inline constexpr std::int32_t kMaxRowStep = 30;
// Change detection compares rows in blocks of this many pixels.
inline constexpr std::int32_t kBlockPixels = 16;

// Modes other than 1, 2 and 3 become Png.
CompressionMode NormalizeCompression(std::int32_t mode);
// Steps outside 1..30 become 17.
std::int32_t NormalizeRowStep(std::int32_t rowStep);
// True for 1, 2 and 3.
bool IsCompressionMode(std::int32_t mode);

// Bytes of one bitmap row of `width` pixels, padded to 4 bytes.
constexpr std::int32_t RowBytesFor(std::int32_t width, std::int32_t bitsPerPixel) {
    return ((width * bitsPerPixel + 31) / 32) * 4;
}
// Bytes of one 16-pixel block.
constexpr std::int32_t BlockBytesFor(std::int32_t bitsPerPixel) { return bitsPerPixel * 2; }

}  // namespace glimwell
