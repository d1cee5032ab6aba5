// The BMP headers the recorder writes, byte by byte, and our BMP decoder at every depth.
#include <gtest/gtest.h>

#include "format/bmp_file.h"
#include "platform/byte_io.h"

namespace glimwell {
namespace {

TEST(RegionLayoutTest, BitmapHeadersAreByteExact) {
    const RegionLayout layout{32, 32, 128, 4096};
    Bytes out;
    AppendBmpHeaders(out, layout);
    const Bytes expected = {'B', 'M', 0x00, 0x10, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,      // file header
                            40, 0, 0, 0, 32, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0,          // size, w, h, planes, bits
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

// BMP payloads at every depth a BMP reader meets, bottom-up and top-down.
TEST(BmpReaderTest, DecodesEveryDepthThroughItsTable) {
    struct Case {
        int bpp;
        bool topDown;
    };
    for (const Case c : {Case{1, false}, Case{4, false}, Case{8, true}, Case{16, false}, Case{24, true}, Case{32, false}}) {
        SCOPED_TRACE(c.bpp);
        const std::int32_t w = 3, h = 2;
        // Each row is padded to a multiple of 4 bytes: three 1-bit pixels take 4 bytes, three
        // 24-bit pixels take (72 + 31) / 32 * 4 = 12.
        const std::size_t rowBytes = (static_cast<std::size_t>(w) * c.bpp + 31) / 32 * 4;
        // Only depths up to 8 carry a colour table, with 4 bytes for each of the 2^bpp entries: 8
        // bytes at 1 bpp, 64 at 4 bpp.
        const std::uint32_t tableSize = c.bpp <= 8 ? (4u << c.bpp) : 0;
        Bytes bmp;
        ByteWriter wr(bmp);
        wr.U8('B'); wr.U8('M'); wr.U32(static_cast<std::uint32_t>(rowBytes * h)); wr.U32(0); wr.U32(54 + tableSize);
        // A negative height marks top-down storage, so the first stored row is the top one.
        wr.U32(40); wr.I32(w); wr.I32(c.topDown ? -h : h); wr.U16(1); wr.U16(static_cast<std::uint16_t>(c.bpp));
        wr.U32(0); wr.Zeros(20);
        // Entry i holds blue i, green 0 and red 200, so a decoded index shows up as blue equal to
        // the index with red 200.
        for (std::uint32_t i = 0; i < tableSize / 4; ++i) { wr.U8(static_cast<std::uint8_t>(i)); wr.U8(0); wr.U8(200); wr.U8(0); }
        // The top row's pixel x gets value or index v(x); the other row 0.
        const auto v = [&](std::int32_t x) { return static_cast<unsigned>(c.bpp == 1 ? (x & 1) : x + 1); };
        for (std::int32_t stored = 0; stored < h; ++stored) {
            // Bottom-up files store the top row last.
            const bool top = c.topDown ? stored == 0 : stored == h - 1;
            Bytes row(rowBytes, 0);
            for (std::int32_t x = 0; x < w && top; ++x) {
                // Indices are packed from the high bits down: at 4 bpp, x = 1 lands in byte 0 with
                // shift 8 - 4 - 4 = 0; at 1 bpp, x = 2 gets shift 5.
                if (c.bpp <= 8) row[x * c.bpp / 8] |= static_cast<std::uint8_t>(v(x) << (8 - c.bpp - x * c.bpp % 8));
                else if (c.bpp == 16) row[x * 2] = static_cast<std::uint8_t>(v(x));  // blue 5 bits
                else row[x * (c.bpp / 8)] = static_cast<std::uint8_t>(v(x) * 8);    // blue byte
            }
            wr.Raw(row);
        }
        const auto image = DecodeBmp(bmp, 1000);
        ASSERT_TRUE(image);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = image->Row(0) + x * 3;
            // The 5-bit blue is widened by repeating its top bits: v = 3 gives 24 | 0 = 24.
            const unsigned blue = c.bpp <= 8 ? v(x) : c.bpp == 16 ? (v(x) << 3 | v(x) >> 2) : v(x) * 8;
            EXPECT_EQ(p[2], blue) << "x " << x;
            EXPECT_EQ(p[0], c.bpp <= 8 ? 200 : 0);
        }
        EXPECT_EQ(image->Row(1)[2], 0);
        // Straight into the player's layout: columns 1 and 2 of both rows.
        Bytes window(2 * h * 4);
        // The window is two 4-byte pixels wide, so each of its rows is 8 bytes, and it is filled
        // from source column 1.
        ASSERT_TRUE(DecodeBmpInto(bmp, 1000, BgrxTarget{window.data(), 8, 1, 0, 2, h}));
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 1; x < w; ++x) {
                const std::uint8_t* rgb = image->Row(y) + x * 3;
                const std::uint8_t* bgrx = window.data() + y * 8 + (x - 1) * 4;
                // The window stores blue, green, red and then an opaque 255.
                EXPECT_EQ((Bytes{bgrx[2], bgrx[1], bgrx[0], bgrx[3]}), (Bytes{rgb[0], rgb[1], rgb[2], 255}))
                    << x << ", " << y;
            }
        // Starting at column 2 with a width of 2 would need column 3, which is past w = 3.
        EXPECT_FALSE(DecodeBmpInto(bmp, 1000, BgrxTarget{window.data(), 8, 2, 0, 2, h})) << "past the right edge";
        bmp.resize(bmp.size() - 1);
        EXPECT_FALSE(DecodeBmp(bmp, 1000)) << "cut short";
        EXPECT_FALSE(DecodeBmpInto(bmp, 1000, BgrxTarget{window.data(), 8, 1, 0, 2, h})) << "cut short";
    }
    Bytes large;
    AppendBmpHeaders(large, RegionLayout{40, 30, 160, 4800});
    large.resize(large.size() + 4800);
    // A 40 by 30 image has 1200 pixels, so a limit of 1200 accepts it and 1199 refuses it.
    EXPECT_TRUE(DecodeBmp(large, 1200));
    EXPECT_FALSE(DecodeBmp(large, 1199)) << "more pixels than allowed";
}

}  // namespace
}  // namespace glimwell
