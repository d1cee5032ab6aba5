// Decoded frames and seeking: the player's picture rebuilt from decoded patches equals the
// export's rebuilt picture, and a seek from checkpoints gives exactly the picture that plain
// replay from the first frame gives, also after the checkpoints were thinned for memory.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "export/picture_rebuilder.h"
#include "play/decoded_frame.h"
#include "play/frame_source.h"
#include "play/picture_checkpoints.h"
#include "play/test_images.h"

namespace glimwell {
namespace {

using namespace glimwell::testing;

constexpr std::int32_t kWidth = 64, kHeight = 48;

// Frames of a few 32-bit BMP records each, at places that also reach past the picture's edges.
std::vector<Bytes> MakeFrames(int count) {
    std::vector<Bytes> frames;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int i = 0; i < count; ++i) {
        Bytes frame;
        const int records = static_cast<int>(next() % 4);  // some frames are empty
        for (int r = 0; r < records; ++r) {
            const auto w = static_cast<std::int32_t>(1 + next() % 24), h = static_cast<std::int32_t>(1 + next() % 20);
            const auto x = static_cast<std::int32_t>(next() % (kWidth + 8)) - 4;
            const auto y = static_cast<std::int32_t>(next() % (kHeight + 8)) - 4;
            const Bytes pixel = {static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                                 static_cast<std::uint8_t>(next()), 0, static_cast<std::uint8_t>(next()), 7, 9, 0};
            const Bytes record = Record(x, y, MakeBmp(w, h, pixel));
            frame.insert(frame.end(), record.begin(), record.end());
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::shared_ptr<FrameViewSource> SourceOf(const std::vector<Bytes>& frames) {
    std::vector<ByteView> views(frames.begin(), frames.end());
    return std::make_shared<FrameViewSource>(std::move(views));
}

struct Picture {
    Bytes pixels = Bytes(static_cast<std::size_t>(kWidth) * kHeight * kPictureBytesPerPixel, 0);
    PictureView View() { return {pixels.data(), kWidth, kHeight, static_cast<std::size_t>(kWidth) * kPictureBytesPerPixel}; }
};

TEST(DecodedFrameTest, PlayerPictureEqualsTheExportRebuild) {
    const std::vector<Bytes> frames = MakeFrames(60);
    PictureRebuilder rebuilder(kWidth, kHeight);
    Picture picture;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PixelRect expected = rebuilder.ApplyFrame(frames[i]);
        const DecodedFrame decoded = DecodeFrame(frames[i], static_cast<std::int64_t>(i), kWidth, kHeight);
        EXPECT_EQ(ApplyDecodedFrame(decoded, picture.View()), expected) << "frame " << i;
    }
    const RgbImage& rgb = rebuilder.Picture();
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = picture.View().Row(y) + x * 4;
            const std::uint8_t* q = rgb.Row(y) + x * 3;
            ASSERT_EQ((std::array{p[2], p[1], p[0]}), (std::array{q[0], q[1], q[2]})) << x << "," << y;
        }
}

TEST(PictureCheckpointsTest, SeeksFromCheckpointsEqualPlainReplay) {
    const std::vector<Bytes> frames = MakeFrames(700);
    const auto source = SourceOf(frames);
    for (const std::size_t memory : {kCheckpointMemory, std::size_t{6000}}) {  // the second one thins
        SCOPED_TRACE(memory);
        auto checkpoints = std::make_shared<PictureCheckpoints>(memory);
        CheckpointBuilder builder;
        builder.Start(source, checkpoints, kWidth, kHeight);
        for (int i = 0; i < 2000 && !builder.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(builder.Finished());
        EXPECT_EQ(builder.FramesDone(), 700);
        ASSERT_GE(checkpoints->Count(), 1u);
        EXPECT_LE(checkpoints->Bytes(), memory);
        EXPECT_EQ(checkpoints->Nearest(-1), -1);
        for (const std::int64_t target : {0, 1, 199, 200, 201, 450, 699, 5000}) {
            Picture plain, seeked;
            ASSERT_TRUE(ReplayTo(*source, nullptr, target, plain.View(), {}));
            ASSERT_TRUE(ReplayTo(*source, checkpoints.get(), target, seeked.View(), {}));
            EXPECT_EQ(plain.pixels, seeked.pixels) << "frame " << target;
        }
    }
}

TEST(PictureCheckpointsTest, ReplayStopsWhenCancelled) {
    const std::vector<Bytes> frames = MakeFrames(50);
    Picture picture;
    int asked = 0;
    EXPECT_FALSE(ReplayTo(*SourceOf(frames), nullptr, 49, picture.View(), [&] { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);
}

}  // namespace
}  // namespace glimwell
