// BMP headers written and read with explicit little-endian bytes, and BMP pixels decoded by our
// own reader, independent of any system image library.
#include "format/bmp_file.h"

#include <cstdlib>

#include "platform/byte_io.h"

namespace glimwell {

void AppendBmpHeaders(Bytes& out, const RegionLayout& layout) {
    ByteWriter w(out);
    w.U8('B');
    w.U8('M');
    w.U32(static_cast<std::uint32_t>(layout.pixelBytes));
    w.U16(0);
    w.U16(0);
    w.U32(static_cast<std::uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize));
    w.U32(kBmpInfoHeaderSize);
    w.I32(layout.width);
    w.I32(layout.height);
    w.U16(1);
    w.U16(32);
    w.U32(kBmpRgb);
    w.Zeros(20);  // image size, resolution, colours used and important
}

std::optional<BmpHeader> ReadBmpHeader(ByteView bytes) {
    if (bytes.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    BmpHeader header;
    header.offBits = *ReadU32At(bytes, 10);
    header.infoSize = *ReadU32At(bytes, 14);
    const auto width = static_cast<std::int32_t>(*ReadU32At(bytes, 18));
    const auto height = static_cast<std::int32_t>(*ReadU32At(bytes, 22));
    header.planes = *ReadU16At(bytes, 26);
    header.bitCount = *ReadU16At(bytes, 28);
    header.compression = *ReadU32At(bytes, 30);
    const std::uint32_t sizeImage = *ReadU32At(bytes, 34);
    header.colorsUsed = *ReadU32At(bytes, 46);
    if (header.infoSize < kBmpInfoHeaderSize || header.infoSize > 4096 ||
        header.offBits < kBmpFileHeaderSize + header.infoSize)
        return std::nullopt;
    if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(std::abs(height));
    header.bottomUp = height > 0;
    if (header.compression == kBmpRgb || header.compression == kBmpBitFields) {
        switch (header.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return std::nullopt;
        }
        header.rowBytes = (std::uint64_t{header.width} * header.bitCount + 31) / 32 * 4;
        header.pixelBytes = header.rowBytes * header.height;
    } else {
        header.pixelBytes = sizeImage;  // compressed rows: only the header knows their size
        if (header.pixelBytes == 0) return std::nullopt;
    }
    return header;
}

std::optional<RgbImage> DecodeBmp(ByteView bytes, std::uint64_t maxPixels) {
    const std::optional<BmpHeader> header = ReadBmpHeader(bytes);
    if (!header || header->planes != 1 || header->compression != kBmpRgb) return std::nullopt;
    const int bpp = header->bitCount;
    const std::uint64_t w = header->width, h = header->height;
    if (w * h > maxPixels) return std::nullopt;
    if (header->offBits > bytes.size() || header->pixelBytes > bytes.size() - header->offBits) return std::nullopt;

    // Colour table entries (blue, green, red, unused) follow the info header.
    const std::size_t tableStart = kBmpFileHeaderSize + header->infoSize;
    std::size_t tableEntries = 0;
    if (bpp <= 8) {
        tableEntries = header->colorsUsed != 0 && header->colorsUsed < (1u << bpp) ? header->colorsUsed : (1u << bpp);
        if ((header->offBits - tableStart) / 4 < tableEntries) return std::nullopt;
    }

    RgbImage image(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
    const std::uint8_t* base = bytes.data() + header->offBits;
    const std::size_t rowBytes = static_cast<std::size_t>(header->rowBytes);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* src = base + rowBytes * static_cast<std::size_t>(header->bottomUp ? image.height - 1 - y : y);
        std::uint8_t* dst = image.Row(y);
        for (std::int32_t x = 0; x < image.width; ++x, dst += 3) {
            switch (bpp) {
            case 32:
            case 24: {
                const std::uint8_t* p = src + static_cast<std::size_t>(x) * (bpp / 8);
                dst[0] = p[2]; dst[1] = p[1]; dst[2] = p[0];
                break;
            }
            case 16: {
                const unsigned v = src[x * 2] | src[x * 2 + 1] << 8;
                const auto expand = [](unsigned c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
                dst[0] = expand(v >> 10 & 31); dst[1] = expand(v >> 5 & 31); dst[2] = expand(v & 31);
                break;
            }
            default: {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                const unsigned index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index >= tableEntries) {
                    dst[0] = dst[1] = dst[2] = 0;
                } else {
                    const std::uint8_t* c = bytes.data() + tableStart + index * 4;
                    dst[0] = c[2]; dst[1] = c[1]; dst[2] = c[0];
                }
            }
            }
        }
    }
    return image;
}

}  // namespace glimwell
