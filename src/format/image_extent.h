// Measures an image file at the start of a byte string by its own structure: a BMP from its
// headers, a PNG up to its IEND chunk, a JPEG up to its end marker. The frame reader uses the
// length to find a record's real end when the image happens to hold a trailer or delimiter.
// AdmitImage is the gate before the system's decoders: only the kinds the recorder writes, with
// a size read from their own headers and within the cap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/byte_buffer.h"

namespace glimwell {

enum class ImageKind { Bmp, Png, Jpeg };

// Every PNG file starts with these eight bytes.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct ImageExtent {
    ImageKind kind = ImageKind::Bmp;
    std::size_t length = 0;  // bytes from the start of the file to the end of the image
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // 0 x 0 for a JPEG without a frame header
};

// Nothing when the bytes do not start with a BMP, PNG or JPEG file that ends within them.
std::optional<ImageExtent> MeasureImage(ByteView bytes);

// The width and height an image file claims in its header, even when its data is cut short;
// nothing for other formats or a header too short to say.
struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<ImageSize> ClaimedImageSize(ByteView bytes);

// Records are screen rectangles with 16-bit coordinates, so no image of a recording is wider or
// taller than this, nor larger than this many pixels (twice an 8K screen).
inline constexpr std::uint32_t kMaxImageSide = 32767;
inline constexpr std::uint64_t kMaxImagePixels = 64ull << 20;

// Our recorder writes one scan per JPEG, and so does the system's encoder; a progressive JPEG of
// a common encoder has about ten. Each scan costs a pass over every block, so a JPEG of more
// scans than this is refused, and the decoders stop there too.
inline constexpr int kMaxJpegScans = 16;

// The start-of-scan markers of a JPEG, counted through its entropy-coded data up to its end
// marker or the end of the bytes.
int CountJpegScans(ByteView bytes);

struct AdmittedImage {
    ImageKind kind = ImageKind::Bmp;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A payload that may go to the system's decoders: a BMP with a 40-byte or longer standard info
// header (40, 52, 56, 108 or 124 bytes), uncompressed or with bit fields; a PNG whose first
// chunk is IHDR; a JPEG whose segments lead cleanly to its frame header. The size is the one
// its header claims, neither side 0, within kMaxImageSide and kMaxImagePixels. Nothing for any
// other payload: other formats (GIF, TIFF, ICO, EMF, WMF), the 12-byte core BMP header,
// compressed BMPs, a JPEG with stray bytes before its frame header or more than kMaxJpegScans
// scans, a size over the cap.
std::optional<AdmittedImage> AdmitImage(ByteView payload);

}  // namespace glimwell
