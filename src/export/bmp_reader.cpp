// BMP payload decoding by our own reader, independent of any system image library.
#include "export/bmp_reader.h"

#include "platform/byte_io.h"

namespace glimwell {

namespace {

// Size of the BMP file header. The info header starts right after it, so the colour table begins
// at 14 + infoSize.
constexpr std::size_t kFileHeaderSize = 14;
// Smallest info header accepted. Every field read below, up to colorsUsed, lies within the first
// 40 bytes after the file header.
constexpr std::uint32_t kInfoHeaderSize = 40;
// Compression value for uncompressed rows, the only kind decoded.
constexpr std::uint32_t kBiRgb = 0;

}  // namespace

std::optional<RgbImage> DecodeBmp(ByteView bytes, std::uint64_t maxPixels) {
    ByteReader r(bytes);
    const auto b = r.U8(), m = r.U8();
    if (!b || !m || *b != 'B' || *m != 'M') return std::nullopt;
    // Skips the 4-byte file-size field and 4 reserved bytes, so offBits is read at offset 10.
    r.Skip(8);
    const auto offBits = r.U32();
    const auto infoSize = r.U32();
    const auto width = r.I32();
    const auto height = r.I32();
    const auto planes = r.U16();
    const auto bitCount = r.U16();
    const auto compression = r.U32();
    // Skips the image-size field and the two resolution fields, landing on colorsUsed.
    r.Skip(12);
    const auto colorsUsed = r.U32();
    // The || tests r.Failed() first, so the header fields are dereferenced only when the reader
    // reports no failure.
    if (r.Failed() || *infoSize < kInfoHeaderSize || *planes != 1 || *compression != kBiRgb) return std::nullopt;
    const int bpp = *bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
    // A negative height marks top-down rows. INT32_MIN is refused because negating it below would
    // overflow.
    if (*width <= 0 || *height == 0 || *height == INT32_MIN) return std::nullopt;
    const bool bottomUp = *height > 0;
    const std::int32_t h = bottomUp ? *height : -*height;
    const std::int32_t w = *width;
    // Both sides are below 2^31, so the product fits in 64 bits. For example, 1920 x 1080 gives
    // 2,073,600 pixels.
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > maxPixels) return std::nullopt;

    // Rows are padded to whole 4-byte words. For example, w=3 at 24 bpp gives (72+31)/32*4 = 12
    // bytes: 9 of pixels and 3 of padding.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
    // offBits is checked against the size first, so the subtraction cannot wrap.
    if (*offBits > bytes.size() || rowBytes * static_cast<std::size_t>(h) > bytes.size() - *offBits) return std::nullopt;

    // Colour table entries (blue, green, red, unused) follow the info header.
    const std::size_t tableStart = kFileHeaderSize + *infoSize;
    // Stays 0 at 16 bpp and above, where no table is read.
    std::size_t tableEntries = 0;
    if (bpp <= 8) {
        // A colorsUsed of 0, or one not below 2^bpp, means a full table. At 8 bpp, 0 gives 256
        // entries and 16 gives 16.
        tableEntries = *colorsUsed != 0 && *colorsUsed < (1u << bpp) ? *colorsUsed : (1u << bpp);
        // The table must fit between its start and offBits at 4 bytes per entry. With offBits
        // within the bytes, every index below tableEntries reads inside them.
        if (tableStart > *offBits || (*offBits - tableStart) / 4 < tableEntries) return std::nullopt;
    }

    RgbImage image(w, h);
    const std::uint8_t* base = bytes.data() + *offBits;
    for (std::int32_t y = 0; y < h; ++y) {
        // Bottom-up files store the last row first: with h=4, image row 0 comes from file row 3.
        const std::uint8_t* src = base + rowBytes * static_cast<std::size_t>(bottomUp ? h - 1 - y : y);
        std::uint8_t* dst = image.Row(y);
        for (std::int32_t x = 0; x < w; ++x, dst += 3) {
            switch (bpp) {
            case 32:
            case 24: {
                // 32 bpp takes the same first three bytes as 24 and ignores the fourth.
                const std::uint8_t* p = src + static_cast<std::size_t>(x) * (bpp / 8);
                dst[0] = p[2]; dst[1] = p[1]; dst[2] = p[0];
                break;
            }
            case 16: {
                // Little-endian 5-5-5: red in bits 10-14, green in 5-9, blue in 0-4. Bit 15 is not
                // read.
                const unsigned v = src[x * 2] | src[x * 2 + 1] << 8;
                // Repeats the top bits to fill 8 bits: 31 becomes 255, 16 becomes 132 and 0 stays
                // 0.
                const auto expand = [](unsigned c) { return static_cast<std::uint8_t>(c << 3 | c >> 2); };
                dst[0] = expand(v >> 10 & 31); dst[1] = expand(v >> 5 & 31); dst[2] = expand(v & 31);
                break;
            }
            default: {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // Packed indexes, most significant bits first. At 4 bpp, x=3 gives bit 12, byte 1,
                // shift 0 (the low nibble). At 1 bpp, x=10 gives byte 1, shift 5.
                const unsigned index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // Indexes beyond a shortened table are drawn black rather than read past the
                // table.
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
