// BMP headers written and read with explicit little-endian bytes, and BMP pixels decoded by our
// own reader, independent of any system image library.
#include "format/bmp_file.h"

#include <cstdlib>
#include <cstring>

#include "platform/byte_io.h"

namespace glimwell {

// Writes the 14-byte file header and then the 40-byte info header, field by field in little-endian
// order; 32 bits a pixel with no compression, so no colour table sits between the headers and the
// rows.
void AppendBmpHeaders(Bytes& out, const RegionLayout& layout) {
    ByteWriter w(out);
    w.U8('B');
    w.U8('M');
    w.U32(static_cast<std::uint32_t>(layout.pixelBytes));
    w.U16(0);
    w.U16(0);
    // The pixel rows start at 14 + 40 = 54, right after the two headers.
    w.U32(static_cast<std::uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize));
    w.U32(kBmpInfoHeaderSize);
    w.I32(layout.width);
    // A positive height marks the rows as stored bottom-up, which ReadBmpHeader reads back as
    // bottomUp.
    w.I32(layout.height);
    w.U16(1);
    w.U16(32);
    w.U32(kBmpRgb);
    w.Zeros(20);  // image size, resolution, colours used and important
}

// The length check covers every fixed offset read below: the last field, colorsUsed at 46, ends at
// byte 50, inside the 54 bytes demanded.
std::optional<BmpHeader> ReadBmpHeader(ByteView bytes) {
    if (bytes.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    BmpHeader header;
    header.offBits = *ReadU32At(bytes, 10);
    header.infoSize = *ReadU32At(bytes, 14);
    // Width and height are read as signed values because a negative height means top-down rows.
    const auto width = static_cast<std::int32_t>(*ReadU32At(bytes, 18));
    const auto height = static_cast<std::int32_t>(*ReadU32At(bytes, 22));
    header.planes = *ReadU16At(bytes, 26);
    header.bitCount = *ReadU16At(bytes, 28);
    header.compression = *ReadU32At(bytes, 30);
    const std::uint32_t sizeImage = *ReadU32At(bytes, 34);
    header.colorsUsed = *ReadU32At(bytes, 46);
    // offBits must lie at or past the end of the info header, so that the colour table and the
    // pixels can sit between the two.
    if (header.infoSize < kBmpInfoHeaderSize || header.infoSize > 4096 ||
        header.offBits < kBmpFileHeaderSize + header.infoSize)
        return std::nullopt;
    // INT32_MIN is refused because std::abs cannot negate it; a height of -600, for example, gives
    // 600 rows stored top-down.
    if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(std::abs(height));
    header.bottomUp = height > 0;
    if (header.compression == kBmpRgb || header.compression == kBmpBitFields) {
        switch (header.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return std::nullopt;
        }
        // Each row is padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31)
        // / 32 * 4 = 12 bytes; 10 pixels at 1 bit give (10 + 31) / 32 * 4 = 4 bytes.
        header.rowBytes = (std::uint64_t{header.width} * header.bitCount + 31) / 32 * 4;
        header.pixelBytes = header.rowBytes * header.height;
    } else {
        header.pixelBytes = sizeImage;  // compressed rows: only the header knows their size
        if (header.pixelBytes == 0) return std::nullopt;
    }
    return header;
}

namespace {

// The pixel rows of an uncompressed BMP, checked against the bytes that hold them.
class BmpRows {
public:
    // Only single-plane, uncompressed BI_RGB files pass, so BitFields files are refused here even
    // though ReadBmpHeader accepts them; the pixel count is checked against maxPixels before any
    // image is sized.
    static std::optional<BmpRows> Open(ByteView bytes, std::uint64_t maxPixels) {
        const std::optional<BmpHeader> header = ReadBmpHeader(bytes);
        if (!header || header->planes != 1 || header->compression != kBmpRgb) return std::nullopt;
        if (std::uint64_t{header->width} * header->height > maxPixels) return std::nullopt;
        // offBits is compared with the size first, so that bytes.size() - offBits cannot wrap
        // around.
        if (header->offBits > bytes.size() || header->pixelBytes > bytes.size() - header->offBits)
            return std::nullopt;
        BmpRows rows;
        rows.header_ = *header;
        rows.base_ = bytes.data() + header->offBits;
        // Colour table entries (blue, green, red, unused) follow the info header.
        rows.table_ = bytes.data() + kBmpFileHeaderSize + header->infoSize;
        const int bpp = header->bitCount;
        if (bpp <= 8) {
            // A nonzero colorsUsed below 2^bpp limits the table; otherwise the full 2^bpp is
            // expected: at 8 bits, colorsUsed 16 gives 16 entries, while 0 or 300 gives 256.
            rows.tableEntries_ = header->colorsUsed != 0 && header->colorsUsed < (1u << bpp) ? header->colorsUsed
                                                                                              : (1u << bpp);
            // The gap between the info header and the pixels must hold every table entry at 4
            // bytes each; ReadBmpHeader has already made sure that this subtraction cannot go
            // below zero.
            if ((header->offBits - kBmpFileHeaderSize - header->infoSize) / 4 < rows.tableEntries_) return std::nullopt;
        }
        return rows;
    }

    const BmpHeader& Header() const { return header_; }
    // Row y of the image, counted from the top.
    const std::uint8_t* Row(std::uint32_t y) const {
        // In a bottom-up file the top row is stored last: with height 4, y 0 reads stored row 3.
        const std::uint32_t stored = header_.bottomUp ? header_.height - 1 - y : y;
        return base_ + static_cast<std::size_t>(header_.rowBytes) * stored;
    }
    // Pixel x of `row` as blue, green, red.
    void Pixel(const std::uint8_t* row, std::size_t x, std::uint8_t* bgr) const {
        const int bpp = header_.bitCount;
        switch (bpp) {
        case 32:
        case 24: {
            // 32-bit pixels use the same first three bytes as 24-bit ones, and their fourth byte
            // is ignored.
            const std::uint8_t* p = row + x * static_cast<std::size_t>(bpp / 8);
            bgr[0] = p[0]; bgr[1] = p[1]; bgr[2] = p[2];
            return;
        }
        case 16: {
            // A little-endian 5-5-5 word with its top bit ignored; expand copies the high bits
            // into the low ones, so 31 becomes 255 and 16 becomes 132.
            const unsigned v = row[x * 2] | row[x * 2 + 1] << 8;
            const auto expand = [](unsigned c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
            bgr[0] = expand(v & 31); bgr[1] = expand(v >> 5 & 31); bgr[2] = expand(v >> 10 & 31);
            return;
        }
        default: {
            const std::size_t bit = x * static_cast<std::size_t>(bpp);
            // Indices are packed from the most significant bit: at 4 bits, x 2 is the high nibble
            // of byte 1 (shift 4) and x 3 its low nibble (shift 0); at 1 bit, x 9 is byte 1
            // shifted by 6.
            const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            // An index past the checked table gives black instead of reading beyond the table.
            if (index >= tableEntries_) {
                bgr[0] = bgr[1] = bgr[2] = 0;
            } else {
                const std::uint8_t* c = table_ + index * 4;
                bgr[0] = c[0]; bgr[1] = c[1]; bgr[2] = c[2];
            }
        }
        }
    }

private:
    BmpHeader header_;
    const std::uint8_t* base_ = nullptr;
    const std::uint8_t* table_ = nullptr;
    std::size_t tableEntries_ = 0;
};

}  // namespace

std::optional<RgbImage> DecodeBmp(ByteView bytes, std::uint64_t maxPixels) {
    const std::optional<BmpRows> bmp = BmpRows::Open(bytes, maxPixels);
    if (!bmp) return std::nullopt;
    RgbImage image(static_cast<std::int32_t>(bmp->Header().width), static_cast<std::int32_t>(bmp->Header().height));
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* src = bmp->Row(static_cast<std::uint32_t>(y));
        std::uint8_t* dst = image.Row(y);
        // The image rows come out top-down whatever the stored order, with each pixel swapped from
        // blue-green-red to red-green-blue.
        for (std::int32_t x = 0; x < image.width; ++x, dst += 3) {
            std::uint8_t bgr[3];
            bmp->Pixel(src, static_cast<std::size_t>(x), bgr);
            dst[0] = bgr[2]; dst[1] = bgr[1]; dst[2] = bgr[0];
        }
    }
    return image;
}

// Only the rows and columns inside the target's window are decoded, and each lands at the same
// offset within the target's row.
bool DecodeBmpInto(ByteView bytes, std::uint64_t maxPixels, const BgrxTarget& target) {
    const std::optional<BmpRows> bmp = BmpRows::Open(bytes, maxPixels);
    if (!bmp || !target.FitsImage(bmp->Header().width, bmp->Header().height)) return false;
    const int bpp = bmp->Header().bitCount;
    const auto columns = static_cast<std::size_t>(target.columns);
    const auto left = static_cast<std::size_t>(target.left);
    for (std::int32_t y = target.top; y < target.top + target.rows; ++y) {
        const std::uint8_t* src = bmp->Row(static_cast<std::uint32_t>(y));
        std::uint8_t* dst = target.Row(y);
        if (bpp == 32) {
            // The recorder's own payloads: the row as it is, the unused byte set.
            for (std::size_t x = 0; x < columns; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, src + (left + x) * 4, 4);
                // On a little-endian machine the top byte of the word is the pixel's fourth byte;
                // ORing in 255 gives 255 whatever the source held there.
                pixel |= std::uint32_t{kBgrxUnused} << 24;
                std::memcpy(dst + x * 4, &pixel, 4);
            }
            continue;
        }
        for (std::size_t x = 0; x < columns; ++x, dst += 4) {
            // Pixel writes blue, green and red, which is already the target's byte order, so only
            // the fourth byte is left to set.
            bmp->Pixel(src, left + x, dst);
            dst[3] = kBgrxUnused;
        }
    }
    return true;
}

}  // namespace glimwell
