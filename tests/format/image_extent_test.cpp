// Measuring image files by their own structure, also when their bytes hold the trailer or the
// delimiter, have bytes after their end, or are cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <zlib.h>

#include "format/image_extent.h"
#include "format/payload_decoder.h"
#include "play/test_images.h"

namespace glimwell {
namespace {

using namespace testing;

TEST(MeasureImageTest, FindsTheEndOfEachKind) {
    const Bytes colliding = CollidingBytes();
    // Scan data with a stuffed FF 00 and a restart marker, which do not end the image.
    const Bytes scan = Concat({colliding, Bytes{0xFF, 0x00, 0x12, 0xFF, 0xD3, 0x34, 0xFF, 0xFF, 0xD4}});
    struct Case {
        const char* label;
        Bytes image;
        ImageKind kind;
        std::uint32_t width, height;
    };
    const std::vector<Case> cases = {
        {"bmp", MakeBmp(3, 2, colliding), ImageKind::Bmp, 3, 2},
        {"bmp top-down", MakeBmp(5, -4), ImageKind::Bmp, 5, 4},
        {"png", MakePng(640, 480, colliding), ImageKind::Png, 640, 480},
        {"jpeg", MakeJpeg(32, 16, scan), ImageKind::Jpeg, 32, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The encoder's memory block may hold a few bytes past the image.
        const Bytes withSlack = Concat({c.image, Bytes{0, 0, 0, 0xFF}});
        const std::optional<ImageExtent> extent = MeasureImage(withSlack);
        ASSERT_TRUE(extent);
        EXPECT_EQ(extent->kind, c.kind);
        EXPECT_EQ(extent->length, c.image.size());
        EXPECT_EQ(extent->width, c.width);
        EXPECT_EQ(extent->height, c.height);
        // Cut anywhere before its end, it is not an image that ends within the bytes.
        for (std::size_t cut : {std::size_t{1}, std::size_t{20}, c.image.size() / 2, c.image.size() - 1})
            EXPECT_FALSE(MeasureImage(ByteView(c.image).first(cut))) << cut;
    }
}

TEST(MeasureImageTest, RefusesOtherBytesAndLyingHeaders) {
    Bytes hugeBmp = MakeBmp(2, 2);
    hugeBmp[18] = 0x60; hugeBmp[19] = 0xEA;  // width 60000
    hugeBmp[22] = 0x60; hugeBmp[23] = 0xEA;  // height 60000
    Bytes badBitCount = MakeBmp(2, 2);
    badBitCount[28] = 7;
    Bytes pngChunkTooLong = MakePng(1, 1, Bytes(4, 0));
    pngChunkTooLong[33 + 3] = 0xFF;  // IDAT length runs past the end
    const std::vector<Bytes> cases = {
        {}, ToBytesForTest("hello"), hugeBmp, badBitCount, pngChunkTooLong,
        Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22},  // scan without end marker
        Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x01},              // segment length below 2
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(MeasureImage(cases[i])) << i;
    // The header alone still tells what size the image claims.
    const std::optional<ImageSize> claimed = ClaimedImageSize(ByteView(hugeBmp).first(54));
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->width, 60000u);
    EXPECT_EQ(claimed->height, 60000u);
    const Bytes png = MakePng(70000, 3, {});
    EXPECT_EQ(ClaimedImageSize(ByteView(png).first(24))->width, 70000u);
    const Bytes jpeg = MakeJpeg(65000, 2, {});
    EXPECT_EQ(ClaimedImageSize(ByteView(jpeg).first(21))->width, 65000u);
    EXPECT_FALSE(ClaimedImageSize(ToBytesForTest("GIF89a.....")));
}

TEST(AdmitImageTest, AdmitsTheRecordersKindsAndNothingElse) {
    struct Case {
        const char* label;
        Bytes bytes;
        ImageKind kind;
        std::uint32_t width, height;
    };
    const Bytes topDown = MakeBmp(5, -3);
    Bytes headerAlone = MakeBmp(4, 4);
    headerAlone.resize(54);
    const std::vector<Case> admitted = {
        {"BMP", MakeBmp(7, 3), ImageKind::Bmp, 7, 3},
        {"top-down BMP", topDown, ImageKind::Bmp, 5, 3},
        {"BMP header alone", headerAlone, ImageKind::Bmp, 4, 4},
        {"PNG", MakePng(9, 2, Bytes(5, 1)), ImageKind::Png, 9, 2},
        {"JPEG", MakeJpeg(16, 8, Bytes{1, 2}), ImageKind::Jpeg, 16, 8},
        {"at the cap", MakePng(8192, 8192, {}), ImageKind::Png, 8192, 8192},
    };
    for (const Case& c : admitted) {
        SCOPED_TRACE(c.label);
        const std::optional<AdmittedImage> image = AdmitImage(c.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->kind, c.kind);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
    for (const BypassImage& b : BypassImages()) EXPECT_FALSE(AdmitImage(b.bytes)) << b.label;
    for (const Bytes& other : {Bytes{}, MakePng(0, 5, {}), MakeJpeg(0, 4, {}), MakePng(32768, 1, {})})
        EXPECT_FALSE(AdmitImage(other));
}

// A PNG of one stored IDAT chunk holding `width` x `height` RGB pixels of `value`, as large as
// its pixels: a whole noisy screen is such a payload of several MB.
Bytes StoredPng(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), static_cast<std::size_t>(width) * 3, value);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_NO_COMPRESSION), Z_OK);
    packed.resize(packedSize);
    Bytes png(kPngSignature.begin(), kPngSignature.end());
    auto chunk = [&](const char* type, const Bytes& data) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    };
    Bytes header;
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// A payload larger than libspng's chunk cache still decodes: the one image chunk of a whole
// screen is several MB.
TEST(DecodePayloadTest, DecodesAPngOfSeveralMegabytes) {
    const Bytes png = StoredPng(1920, 1080, 0x5A);
    ASSERT_GT(png.size(), 4u << 20);
    const std::optional<RgbImage> image = DecodePayload(png, kMaxImagePixels);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1920);
    EXPECT_EQ(image->height, 1080);
    EXPECT_EQ(image->pixels.back(), 0x5A);
}

}  // namespace
}  // namespace glimwell

namespace glimwell {
namespace {

// A progressive JPEG of libjpeg's standard script (ten scans), with its last scan repeated
// `repeats` more times before the end marker.
Bytes ProgressiveJpeg(int repeats) {
    constexpr int kSide = 64;
    std::vector<std::uint8_t> pixels(kSide * kSide * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = pixels.data() + info.next_scanline * kSide * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    // The last scan runs from its SOS marker to the end marker.
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The cost of a JPEG grows with its scans, not its size: admission counts them and refuses
// past the bound, and the decoder stops there too.
TEST(AdmitImageTest, RefusesJpegsOfManyScansAndTheDecoderStopsAtTheLimit) {
    const Bytes normal = ProgressiveJpeg(0);
    ASSERT_EQ(CountJpegScans(normal), 10);
    EXPECT_TRUE(AdmitImage(normal));
    EXPECT_TRUE(DecodePayload(normal, kMaxImagePixels));

    const Bytes atLimit = ProgressiveJpeg(kMaxJpegScans - 10);
    EXPECT_TRUE(AdmitImage(atLimit));
    EXPECT_TRUE(DecodePayload(atLimit, kMaxImagePixels));

    const Bytes hostile = ProgressiveJpeg(5000);
    EXPECT_EQ(CountJpegScans(hostile), 5010);
    EXPECT_FALSE(AdmitImage(hostile));
    EXPECT_FALSE(DecodePayload(hostile, kMaxImagePixels));
    EXPECT_FALSE(DecodePayload(ProgressiveJpeg(kMaxJpegScans - 9), kMaxImagePixels));
}

}  // namespace
}  // namespace glimwell
