// The rebuilder against recordings made from known screens, against frames that the player must
// survive (clipped, undecodable and cut-off records), and against the player's own picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "export/picture_rebuilder.h"
#include "format/decoded_frame.h"
#include "../play/test_images.h"
#include "picture_metrics.h"
#include "recording_fixture.h"

namespace glimwell {
namespace {

using testing::Preset;

struct RebuildCase {
    Preset preset;
    bool cursor;
    bool collision;  // the first rectangle's payload collides, so the mend splits it
};

std::string CaseName(const ::testing::TestParamInfo<RebuildCase>& info) {
    return std::string(testing::PresetName(info.param.preset)) + (info.param.cursor ? "Cursor" : "") +
           (info.param.collision ? "SplitRecords" : "");
}

// The box of the pixels where two pictures differ, pixel by pixel.
PixelRect DifferingBox(const RgbImage& a, const RgbImage& b) {
    PixelRect box;
    for (std::int32_t y = 0; y < a.height; ++y)
        for (std::int32_t x = 0; x < a.width; ++x)
            if (!std::equal(a.Row(y) + x * 3, a.Row(y) + x * 3 + 3, b.Row(y) + x * 3)) box = Union(box, {x, y, x + 1, y + 1});
    return box;
}

class RebuildTest : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(RebuildTest, EveryFrameRebuildsItsScreen) {
    const RebuildCase c = GetParam();
    const auto screens = testing::DesktopScreens();
    const testing::FixtureOptions options{c.preset, c.cursor};
    std::vector<Bytes> frames;
    if (c.collision) {
        // A payload that holds the trailer and the delimiter (bytes after the image, which
        // readers ignore) for any rectangle taller than 8 rows (every band of 16): the mend halves it until clean.
        const Bytes colliding = testing::CollidingBytes();
        RgbImage black(screens[0].width, screens[0].height);
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const RgbImage& reference = i == 0 ? black : screens[i - 1];
            Bytes frame;
            for (const PixelRect& rect : testing::ChangedBands(screens[i], reference))
                AppendCollisionFreeRecords(rect, 1, frame, [&](const PixelRect& r, Bytes& out) {
                    Bytes payload = testing::EncodeAs(c.preset, testing::Crop(screens[i], r));
                    if (r.Height() > 8) payload.insert(payload.end(), colliding.begin(), colliding.end());
                    AppendRegionRecord(out, r.left, r.top, payload);
                });
            frames.push_back(std::move(frame));
        }
        ASSERT_GT(frames[0].size(), 0u);
    } else {
        frames = testing::RecordScreens(screens, options);
    }
    EXPECT_TRUE(frames[3].empty() || c.cursor) << "a still screen gives an empty frame";

    const auto views = testing::Views(frames);
    const PictureSize size = MeasureRecording(views);
    ASSERT_EQ(size.width, screens[0].width);
    ASSERT_EQ(size.height, screens[0].height);
    PictureRebuilder rebuilder(size.width, size.height);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const RgbImage before = testing::AsRgb(rebuilder.Picture());
        rebuilder.ApplyFrame(frames[i]);
        EXPECT_EQ(rebuilder.Changed(), DifferingBox(before, testing::AsRgb(rebuilder.Picture()))) << "frame " << i;
        const RgbImage expected = testing::ExpectedPicture(screens, options, i);
        if (c.preset == Preset::Jpeg)
            EXPECT_GT(testing::Psnr(testing::AsRgb(rebuilder.Picture()), expected), 30.0) << "frame " << i;
        else
            EXPECT_TRUE(testing::SamePicture(testing::AsRgb(rebuilder.Picture()), expected)) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RebuildTest,
                         ::testing::Values(RebuildCase{Preset::Jpeg, false, false}, RebuildCase{Preset::Png, false, false},
                                           RebuildCase{Preset::Bitmap, false, false}, RebuildCase{Preset::Jpeg, true, false},
                                           RebuildCase{Preset::Png, true, false}, RebuildCase{Preset::Bitmap, true, false},
                                           RebuildCase{Preset::Png, false, true}, RebuildCase{Preset::Bitmap, false, true}),
                         CaseName);

RgbImage Solid(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbImage image(w, h);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b;
    return image;
}

TEST(PictureRebuilderTest, ClipsSkipsAndReportsWhatItCoveredAndChanged) {
    const Bytes red = testing::EncodeBmp(Solid(4, 4, 255, 0, 0));
    Bytes cut = testing::EncodePng(Solid(4, 4, 0, 255, 0));
    cut.resize(cut.size() / 2);
    PictureRebuilder rebuilder(8, 6);

    EXPECT_EQ(rebuilder.ApplyFrame(testing::Record(-2, -1, red)), (PixelRect{0, 0, 2, 3}));
    EXPECT_EQ(rebuilder.Changed(), (PixelRect{0, 0, 2, 3}));
    EXPECT_EQ(rebuilder.ApplyFrame(testing::Record(-2, -1, red)), (PixelRect{0, 0, 2, 3}));
    EXPECT_FALSE(rebuilder.Changed().HasPixels()) << "the same pixels drawn again change nothing";
    RgbImage redWithBlack = Solid(4, 4, 255, 0, 0);
    redWithBlack.Row(3)[0] = 0;  // lands on (0, 2)
    EXPECT_EQ(rebuilder.ApplyFrame(testing::Record(0, -1, testing::EncodeBmp(redWithBlack))), (PixelRect{0, 0, 4, 3}));
    EXPECT_EQ(rebuilder.Changed(), (PixelRect{0, 0, 4, 3})) << "red over black beside, black over red below";
    EXPECT_EQ(rebuilder.ApplyFrame(testing::Record(-2, -1, red)), (PixelRect{0, 0, 2, 3}));
    EXPECT_EQ(rebuilder.Changed(), (PixelRect{0, 2, 1, 3})) << "one pixel back to red";
    EXPECT_EQ(rebuilder.ApplyFrame(testing::Record(6, 4, red)), (PixelRect{6, 4, 8, 6}));
    EXPECT_FALSE(rebuilder.ApplyFrame(testing::Record(1, 1, cut)).HasPixels()) << "a cut-off image is skipped";
    EXPECT_FALSE(rebuilder.ApplyFrame(testing::Record(100, 100, red)).HasPixels()) << "beyond the picture";
    EXPECT_FALSE(rebuilder.ApplyFrame(Bytes{1, 2, 3}).HasPixels()) << "shorter than a trailer";

    RgbImage expected(8, 6);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            if ((x < 4 && y < 3) || (x >= 6 && y >= 4)) expected.Row(y)[x * 3] = 255;
    EXPECT_TRUE(testing::SamePicture(testing::AsRgb(rebuilder.Picture()), expected));
}

// The player's picture (a frame's patches decoded ahead, applied later) and export's (each record
// decoded and drawn in turn) through the one drawing rule, frame by frame: the same covered
// areas and the same pixels for records past every edge of the picture or off it, payloads cut
// short or damaged after an admitted header, a payload of no known format, a frame beyond the
// decoding budget and a frame shorter than a trailer.
TEST(PictureRebuilderTest, ExportDrawsThePlayersPicture) {
    constexpr std::int32_t kW = 40, kH = 30;
    RgbImage gradient(kW, kH);
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
            gradient.Row(y)[x * 3] = static_cast<std::uint8_t>(x * 6), gradient.Row(y)[x * 3 + 1] = static_cast<std::uint8_t>(y * 8);
    Bytes cut = testing::EncodePng(Solid(10, 8, 0, 255, 0));
    cut.resize(cut.size() / 2);
    Bytes damaged = testing::EncodePng(Solid(10, 8, 9, 9, 9));
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i) damaged[i] ^= 0x5A;
    const Bytes blue = testing::EncodeBmp(Solid(6, 5, 0, 0, 250));
    // More small records than the budget of a frame lets through: those after the first 102 (the
    // rows from 6 down) are not drawn.
    Bytes crowded;
    for (int i = 0; i < 200; ++i) {
        const Bytes record = testing::Record(i % kW, (i / kW) * 2, testing::EncodeBmp(Solid(1, 2, 7, static_cast<std::uint8_t>(i), 3)));
        crowded.insert(crowded.end(), record.begin(), record.end());
    }
    const std::vector<Bytes> frames{
        testing::Record(0, 0, testing::EncodeJpeg(gradient)),
        testing::Concat({testing::Record(-3, -2, testing::EncodeBmp(Solid(8, 6, 200, 10, 10))),
                         testing::Record(35, 26, testing::EncodePng(Solid(9, 7, 10, 200, 10))),
                         testing::Record(100, 100, blue)}),
        testing::Concat({testing::Record(5, 5, cut), testing::Record(20, 5, damaged),
                         testing::Record(1, 20, testing::ToBytesForTest("not an image")), testing::Record(12, 12, blue)}),
        crowded,
        Bytes{},
        Bytes{1, 2, 3},
    };
    const std::vector<PixelRect> covers{{0, 0, kW, kH}, {0, 0, kW, kH}, {12, 12, 18, 17}, {0, 0, kW, 6}, {}, {}};

    PictureRebuilder exported(kW, kH);
    Bytes playerPixels(static_cast<std::size_t>(kW) * kH * kPictureBytesPerPixel, 0);
    const PictureView player{playerPixels.data(), kW, kH, static_cast<std::size_t>(kW) * kPictureBytesPerPixel};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const PixelRect covered = exported.ApplyFrame(frames[i]);
        EXPECT_EQ(covered, covers[i]);
        EXPECT_EQ(ApplyDecodedFrame(DecodeFrame(frames[i], static_cast<std::int64_t>(i), kW, kH), player), covered);
        EXPECT_TRUE(testing::SamePicture(testing::AsRgb(exported.Picture()), testing::AsRgb(player)));
    }
}

TEST(PictureRebuilderTest, MeasuresTheFurthestRecordEdges) {
    const Bytes frame = testing::Concat({testing::Record(10, 0, testing::EncodeBmp(Solid(6, 3, 1, 1, 1))),
                                         testing::Record(-5, 20, testing::EncodeBmp(Solid(2, 2, 1, 1, 1)))});
    const Bytes bad = testing::Record(500, 500, testing::ToBytesForTest("not an image"));
    const std::vector<ByteView> frames{frame, ByteView{}, bad};
    const PictureSize size = MeasureRecording(frames);
    EXPECT_EQ(size.width, 16);
    EXPECT_EQ(size.height, 22);
    EXPECT_EQ(MeasureRecording(std::vector<ByteView>{bad}).width, 0);
}

}  // namespace
}  // namespace glimwell
