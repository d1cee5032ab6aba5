// PNG encoding: the rows are turned from BGRX into filtered RGB in one pass, compressed into one
// zlib stream by libdeflate, and written as the signature and the IHDR, IDAT and IEND chunks.
#include "record/png_encoder.h"

#include <libdeflate.h>

#include <array>
#include <new>

#include "format/image_extent.h"

namespace glimwell {
namespace {

// On screen content libdeflate's level 2 is faster than its level 1, which is slow on the long
// runs of zeros that the filter makes of unchanged areas, and a fifth smaller than zlib's level 1.
constexpr int kCompressionLevel = 2;

constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;

// PNG's numbers are big-endian.
void PutU32Be(std::uint32_t value, std::uint8_t* target) {
    target[0] = static_cast<std::uint8_t>(value >> 24);
    target[1] = static_cast<std::uint8_t>(value >> 16);
    target[2] = static_cast<std::uint8_t>(value >> 8);
    target[3] = static_cast<std::uint8_t>(value);
}

void PutU32Be(std::uint32_t value, Bytes& out) {
    std::uint8_t bytes[4];
    PutU32Be(value, bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

// One chunk: length, type, data, and the CRC-32 of type and data.
void AppendChunk(const char (&type)[5], ByteView data, Bytes& out) {
    PutU32Be(static_cast<std::uint32_t>(data.size()), out);
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32Be(libdeflate_crc32(0, out.data() + typeStart, out.size() - typeStart), out);
}

// A row as the file holds it: its filter byte, then R, G, B of each pixel, "up" taking each byte
// minus the same byte of the row above.
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t width, std::uint8_t* target) {
    if (!above) {
        *target++ = kFilterNone;
        for (std::size_t x = 0; x < width; ++x, row += 4, target += 3) {
            target[0] = row[2];
            target[1] = row[1];
            target[2] = row[0];
        }
        return;
    }
    *target++ = kFilterUp;
    for (std::size_t x = 0; x < width; ++x, row += 4, above += 4, target += 3) {
        target[0] = static_cast<std::uint8_t>(row[2] - above[2]);
        target[1] = static_cast<std::uint8_t>(row[1] - above[1]);
        target[2] = static_cast<std::uint8_t>(row[0] - above[0]);
    }
}

}  // namespace

void PngEncoder::CompressorFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

PngEncoder::PngEncoder() : compressor_(libdeflate_alloc_compressor(kCompressionLevel)) {}

PngEncoder::~PngEncoder() = default;

bool PngEncoder::Encode(const PixelView& pixels, Bytes& out) {
    if (pixels.bitsPerPixel != 32 || pixels.Empty() || !compressor_) return false;
    const std::size_t start = out.size();
    try {
        const std::size_t width = static_cast<std::size_t>(pixels.width);
        const std::size_t fileRowBytes = 1 + width * 3;
        filtered_.resize(fileRowBytes * static_cast<std::size_t>(pixels.height));
        for (std::int32_t y = 0; y < pixels.height; ++y)
            FilterRow(pixels.Row(y), y > 0 ? pixels.Row(y - 1) : nullptr, width,
                      filtered_.data() + fileRowBytes * static_cast<std::size_t>(y));
        compressed_.resize(libdeflate_zlib_compress_bound(compressor_.get(), filtered_.size()));
        const std::size_t compressedSize = libdeflate_zlib_compress(compressor_.get(), filtered_.data(), filtered_.size(),
                                                                    compressed_.data(), compressed_.size());
        if (compressedSize == 0) return false;

        out.insert(out.end(), kPngSignature.begin(), kPngSignature.end());
        // Width, height, bit depth, colour type, then compression, filter and interlace methods 0.
        std::array<std::uint8_t, 13> header{0, 0, 0, 0, 0, 0, 0, 0, kBitDepth, kColourTypeRgb, 0, 0, 0};
        PutU32Be(static_cast<std::uint32_t>(pixels.width), header.data());
        PutU32Be(static_cast<std::uint32_t>(pixels.height), header.data() + 4);
        AppendChunk("IHDR", header, out);
        AppendChunk("IDAT", ByteView(compressed_.data(), compressedSize), out);
        AppendChunk("IEND", {}, out);
        return true;
    } catch (const std::bad_alloc&) {
        out.resize(start);
        return false;
    }
}

}  // namespace glimwell
