// The payload decoders straight into the player's layout give the pixels of the whole-image
// decoders, for any window of the image, in each format the recorder writes and an interlaced PNG.
#include <gtest/gtest.h>

#include "export/recording_fixture.h"
#include "format/image_extent.h"
#include "format/payload_decoder.h"

namespace glimwell {
namespace {

// Each channel follows a different function of position: x times 7, y times 11, and (x xor y)
// times 5. A swapped channel or a shifted pixel therefore shows up as a mismatch. For the 37 x 23
// image, x*7 and y*11 stay below 256.
RgbImage Gradient(std::int32_t width, std::int32_t height) {
    RgbImage image(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 11);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 5);
        }
    return image;
}

TEST(PayloadDecoderTest, DecodesAnyWindowIntoTheBgrxLayout) {
    const RgbImage image = Gradient(37, 23);
    const struct {
        const char* name;
        Bytes payload;
    } payloads[] = {{"jpeg", testing::EncodeJpeg(image)},
                    {"png", testing::EncodePng(image)},
                    {"interlaced png", testing::EncodePng(image, true)},
                    {"bmp", testing::EncodeBmp(image)}};
    const struct {
        std::int32_t left, top, columns, rows;
    } windows[] = {{0, 0, 37, 23}, {3, 2, 20, 15}, {0, 5, 37, 1}, {36, 22, 1, 1}};
    // Byte 28 is the interlace field of IHDR. The 8-byte signature, 4-byte length and 4-byte type
    // come first, then width, height, depth, colour type, compression and filter, 12 bytes in all.
    ASSERT_EQ(payloads[2].payload.at(28), SPNG_INTERLACE_ADAM7) << "the header's interlace method";
    for (const auto& p : payloads) {
        SCOPED_TRACE(p.name);
        const std::optional<RgbImage> whole = DecodePayload(p.payload, kMaxImagePixels);
        ASSERT_TRUE(whole);
        for (const auto& w : windows) {
            SCOPED_TRACE(::testing::Message() << w.left << ", " << w.top << " " << w.columns << " x " << w.rows);
            // The stride is 8 bytes wider than the row. The buffer is pre-filled with 0xAB, so any
            // write past a row's columns is detectable.
            const std::size_t stride = static_cast<std::size_t>(w.columns) * 4 + 8;  // rows may be padded
            Bytes pixels(stride * static_cast<std::size_t>(w.rows), 0xAB);
            ASSERT_TRUE(DecodePayloadInto(p.payload, kMaxImagePixels,
                                          BgrxTarget{pixels.data(), stride, w.left, w.top, w.columns, w.rows}));
            for (std::int32_t y = 0; y < w.rows; ++y)
                for (std::int32_t x = 0; x < w.columns; ++x) {
                    const std::uint8_t* rgb = whole->Row(w.top + y) + (w.left + x) * 3;
                    const std::uint8_t* bgrx = pixels.data() + stride * y + x * 4;
                    // Output bytes are B, G, R, then 255 in the fourth byte. Reordering to R, G,
                    // B, X lets them compare directly with the RGB decode.
                    ASSERT_EQ((Bytes{bgrx[2], bgrx[1], bgrx[0], bgrx[3]}), (Bytes{rgb[0], rgb[1], rgb[2], 255}))
                        << x << ", " << y;
                }
            // The last padding byte of the first row must still hold the fill value.
            EXPECT_EQ(pixels[stride - 1], 0xAB) << "nothing past the window's columns";
        }
        Bytes spare(64 * 64 * 4);
        // 38 columns exceed the image's width of 37, so the decode must fail.
        EXPECT_FALSE(DecodePayloadInto(p.payload, kMaxImagePixels, BgrxTarget{spare.data(), 38 * 4, 0, 0, 38, 23}))
            << "a window wider than the image";
        // The cap is one below 37 x 23 = 851 pixels.
        EXPECT_FALSE(DecodePayloadInto(p.payload, 37 * 23 - 1, BgrxTarget{spare.data(), 37 * 4, 0, 0, 37, 23}))
            << "more pixels than allowed";
        // Cutting the payload to a third may either fail or still decode. Both decoders must give
        // the same outcome.
        const Bytes cut(p.payload.begin(), p.payload.begin() + static_cast<std::ptrdiff_t>(p.payload.size() / 3));
        EXPECT_EQ(DecodePayloadInto(cut, kMaxImagePixels, BgrxTarget{spare.data(), 37 * 4, 0, 0, 37, 23}),
                  DecodePayload(cut, kMaxImagePixels).has_value())
            << "a cut payload fails or decodes alike";
    }
}

}  // namespace
}  // namespace glimwell
