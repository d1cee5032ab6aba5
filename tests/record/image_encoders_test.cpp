// The JPEG and PNG encoders against independent decoders (libspng and libjpeg reading back):
// PNG gives back exactly the pixels, JPEG stays close to them, for top-down and bottom-up rows,
// parts of a larger picture and odd sizes.
#include <gtest/gtest.h>

#include <algorithm>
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

// A BGRX picture of one of two kinds. A screen: a light panel with smoothed "text" strokes whose
// edges carry colour fringes, as sub-pixel smoothed text has, and smooth colour gradients. A film:
// smooth shading, a bright disc and grain, as a frame of decoded video has.
enum class Kind { Screen, Film };

struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgrx;
    Picture(int w, int h, Kind kind = Kind::Screen) : width(w), height(h), bgrx(static_cast<std::size_t>(w) * h * 4) {
        std::uint32_t seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &bgrx[(static_cast<std::size_t>(y) * w + x) * 4];
                seed = seed * 1103515245 + 12345;
                if (kind == Kind::Film) {
                    const int grain = static_cast<int>((seed >> 16) % 9) - 4;
                    double v = 0.45 + 0.25 * std::sin(x / 41.0) * std::cos(y / 27.0) + 0.15 * std::sin((x + y) / 97.0);
                    const int dx = x - w / 3, dy = y - h / 2;
                    if (dx * dx + dy * dy < 60 * 60) v = 0.85 + 0.1 * std::sin((dx + dy) / 9.0);
                    auto channel = [&](double scale) {
                        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v * scale) + grain, 0, 255));
                    };
                    p[0] = channel(150), p[1] = channel(190), p[2] = channel(235), p[3] = 0;
                    continue;
                }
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

// The sampling factors (horizontal << 4 | vertical) of each component in the frame header, read by
// walking the marker segments from the start of the file.
std::vector<int> SamplingFactors(ByteView file) {
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const int marker = file[at + 1];
        const std::size_t length = file[at + 2] << 8 | file[at + 3];
        if (marker == 0xC0) {  // baseline frame header: precision, height, width, count, components
            std::vector<int> factors;
            const std::size_t count = at + 9 < file.size() ? file[at + 9] : 0;
            for (std::size_t c = 0; c < count && at + 12 + 3 * c <= file.size(); ++c)
                factors.push_back(file[at + 11 + 3 * c]);
            return factors;
        }
        at += 2 + length;
    }
    return {};
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * double(a[i] - b[i]);
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

// The brightness of RGB pixels (BT.601, as JPEG's YCbCr has it), one value per pixel.
std::vector<double> Brightness(const std::vector<std::uint8_t>& rgb) {
    std::vector<double> y;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) y.push_back(0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2]);
    return y;
}

double BrightnessPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const std::vector<double> ya = Brightness(a), yb = Brightness(b);
    double sum = 0;
    for (std::size_t i = 0; i < ya.size(); ++i) sum += (ya[i] - yb[i]) * (ya[i] - yb[i]);
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / ya.size()));
}

struct Case {
    const char* name;
    int pictureWidth, pictureHeight;
    int x, y, width, height;  // the part encoded
    bool bottomUp;
    Kind kind = Kind::Screen;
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
    const Picture picture(c.pictureWidth, c.pictureHeight, c.kind);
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

// Colour at half resolution both ways, as the system's encoder writes it. A film rebuilds at
// 38 dB; on a screen the colour fringes of smoothed text are halved with the colour resolution,
// but its brightness, which carries the text, keeps 38 dB.
TEST_P(ImageEncodersTest, JpegAtQualityNinetyHalvesTheColourResolutionAndKeepsThirtyEightDecibels) {
    const Case& c = GetParam();
    const Picture picture(c.pictureWidth, c.pictureHeight, c.kind);
    std::vector<std::uint8_t> flipped;
    const PixelView view = View(picture, flipped);
    JpegEncoder encoder(90);
    for (int round = 0; round < 2; ++round) {
        Bytes out;
        ASSERT_TRUE(encoder.Encode(view, out));
        // Brightness 2 x 2, both colour components 1 x 1.
        EXPECT_EQ(SamplingFactors(out), (std::vector<int>{0x22, 0x11, 0x11}));
        const auto decoded = DecodeJpeg(out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        if (c.kind == Kind::Film) {
            EXPECT_GE(Psnr(decoded->rgb, ExpectedRgb(view)), 38.0);
        }
        EXPECT_GE(BrightnessPsnr(decoded->rgb, ExpectedRgb(view)), 38.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImageEncodersTest,
                         testing::Values(Case{"OnePixel", 1, 1, 0, 0, 1, 1, false},
                                         Case{"WholeTopDown", 333, 211, 0, 0, 333, 211, false},
                                         Case{"PartOfBottomUp", 640, 480, 240, 101, 257, 77, true},
                                         Case{"ThinRowOfBottomUp", 640, 480, 16, 479, 600, 1, true},
                                         Case{"FullScreen", 1920, 1080, 0, 0, 1920, 1080, true},
                                         Case{"Film", 640, 360, 0, 0, 640, 360, false, Kind::Film},
                                         Case{"OddPartOfFilm", 640, 360, 33, 17, 301, 155, true, Kind::Film}),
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
