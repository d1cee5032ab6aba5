// The JPEG and PNG encoders against independent decoders (libspng and libjpeg reading back):
// PNG gives back exactly the pixels, JPEG stays close to them, for top-down and bottom-up rows,
// parts of a larger picture and odd sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

#include "record/jpeg_encoder.h"
#include "record/png_encoder.h"

namespace glimwell {
namespace {

// A screen-like BGRX picture: a light panel with smoothed coloured "text" strokes, and smooth
// colour gradients.
struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgrx;
    Picture(int w, int h) : width(w), height(h), bgrx(static_cast<std::size_t>(w) * h * 4) {
        std::uint32_t seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * w + x) * 4];
                seed = seed * 1103515245 + 12345;
                // Words of strokes 1 pixel wide with a half-covered pixel beside them, as smoothed text is.
                const int column = x % 9, row = y % 16;
                const bool inWord = x % 60 < 40 && row < 9;
                const int cover = !inWord ? 0 : column == 0 ? 2 : column == 1 ? 1 : 0;
                if (x > w / 2) {
                    p[0] = static_cast<std::uint8_t>(255 * x / w), p[1] = static_cast<std::uint8_t>(255 * y / h);
                    p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 40.0));
                } else {
                    p[0] = static_cast<std::uint8_t>(250 - 115 * cover);
                    p[1] = static_cast<std::uint8_t>(250 - 50 * cover);
                    p[2] = static_cast<std::uint8_t>(245 - 7 * cover);
                }
                p[3] = static_cast<std::uint8_t>(seed >> 24);  // carries no colour
            }
    }
    PixelView TopDown() const { return {bgrx.data(), width * 4, width, height, 32}; }
    // The same rows seen as a bottom-up bitmap: the last stored row is the top one.
    std::vector<std::uint8_t> Flipped() const {
        std::vector<std::uint8_t> out(bgrx.size());
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y)
            std::copy_n(&bgrx[y * row], row, &out[(height - 1 - y) * row]);
        return out;
    }
};

// RGB rows of the pixels a view shows.
std::vector<std::uint8_t> ExpectedRgb(const PixelView& view) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const std::uint8_t* p = view.Row(y) + x * 4;
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    return rgb;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

std::optional<Decoded> DecodePng(ByteView file) {
    spng_ctx* ctx = spng_ctx_new(0);
    Decoded d;
    std::size_t size = 0;
    spng_ihdr header{};
    bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &header) == 0 &&
              spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
    if (ok) {
        d.width = static_cast<int>(header.width), d.height = static_cast<int>(header.height);
        d.rgb.resize(size);
        ok = spng_decode_image(ctx, d.rgb.data(), size, SPNG_FMT_RGB8, 0) == 0;
    }
    spng_ctx_free(ctx);
    return ok ? std::optional<Decoded>(std::move(d)) : std::nullopt;
}

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

std::optional<Decoded> DecodeJpeg(ByteView file) {
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->jump, 1); };
    Decoded d;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    d.width = static_cast<int>(info.output_width), d.height = static_cast<int>(info.output_height);
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &d.rgb[static_cast<std::size_t>(info.output_scanline) * d.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * double(a[i] - b[i]);
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

struct Case {
    const char* name;
    int pictureWidth, pictureHeight;
    int x, y, width, height;  // the part encoded
    bool bottomUp;
};

class ImageEncodersTest : public testing::TestWithParam<Case> {
protected:
    // The view of the case's part, and the storage it points into.
    PixelView View(const Picture& picture, std::vector<std::uint8_t>& flipped) const {
        const Case& c = GetParam();
        PixelView whole = picture.TopDown();
        if (c.bottomUp) {
            flipped = picture.Flipped();
            const std::ptrdiff_t row = picture.width * 4;
            whole = {flipped.data() + (picture.height - 1) * row, -row, picture.width, picture.height, 32};
        }
        return whole.Part(c.x, c.y, c.width, c.height);
    }
};

TEST_P(ImageEncodersTest, PngGivesBackExactlyThePixels) {
    const Case& c = GetParam();
    const Picture picture(c.pictureWidth, c.pictureHeight);
    std::vector<std::uint8_t> flipped;
    const PixelView view = View(picture, flipped);
    PngEncoder encoder;
    Bytes out{0xAB};  // appended after what is there
    for (int round = 0; round < 2; ++round) {  // the same encoder twice: nothing carries over
        out.resize(1);
        ASSERT_TRUE(encoder.Encode(view, out));
        ASSERT_EQ(out[0], 0xAB);
        const auto decoded = DecodePng(ByteView(out).subspan(1));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        EXPECT_EQ(decoded->rgb, ExpectedRgb(view));
    }
}

TEST_P(ImageEncodersTest, JpegAtQualityNinetyStaysAboveThirtyEightDecibels) {
    const Case& c = GetParam();
    const Picture picture(c.pictureWidth, c.pictureHeight);
    std::vector<std::uint8_t> flipped;
    const PixelView view = View(picture, flipped);
    JpegEncoder encoder(90);
    for (int round = 0; round < 2; ++round) {
        Bytes out;
        ASSERT_TRUE(encoder.Encode(view, out));
        const auto decoded = DecodeJpeg(out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        EXPECT_GE(Psnr(decoded->rgb, ExpectedRgb(view)), 38.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImageEncodersTest,
                         testing::Values(Case{"OnePixel", 1, 1, 0, 0, 1, 1, false},
                                         Case{"WholeTopDown", 333, 211, 0, 0, 333, 211, false},
                                         Case{"PartOfBottomUp", 640, 480, 240, 101, 257, 77, true},
                                         Case{"ThinRowOfBottomUp", 640, 480, 16, 479, 600, 1, true},
                                         Case{"FullScreen", 1920, 1080, 0, 0, 1920, 1080, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ImageEncoders, RefuseEmptyAndOtherDepthsAndLeaveTheOutputAlone) {
    const Picture picture(8, 8);
    const PixelView views[] = {{picture.bgrx.data(), 32, 0, 8, 32},
                               {picture.bgrx.data(), 32, 8, 0, 32},
                               {nullptr, 32, 8, 8, 32},
                               {picture.bgrx.data(), 24, 8, 8, 24}};
    JpegEncoder jpeg(90);
    PngEncoder png;
    for (const PixelView& view : views) {
        Bytes out{1, 2, 3};
        EXPECT_FALSE(jpeg.Encode(view, out));
        EXPECT_FALSE(png.Encode(view, out));
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

}  // namespace
}  // namespace glimwell
