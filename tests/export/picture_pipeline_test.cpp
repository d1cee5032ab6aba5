// The pipeline hands out, in order, exactly the pictures that rebuilding one frame after the
// other gives, whether the reader is faster or slower than the worker, and it stops cleanly
// when the reader leaves early.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "export/picture_pipeline.h"
#include "export/picture_rebuilder.h"
#include "picture_metrics.h"
#include "recording_fixture.h"

namespace glimwell {
namespace {

TEST(PicturePipelineTest, HandsOutEveryRebuiltPictureInOrder) {
    // Twelve frames of a window that moves, with the cursor: changes in different places, so a
    // slot that missed one of them would show it.
    const auto screens = testing::DesktopScreens(96, 64, 12);
    const auto frames = testing::RecordScreens(screens, {testing::Preset::Png, true});
    const auto views = testing::Views(frames);  // the pipeline reads them while it lives
    for (const int readerDelayMs : {0, 3}) {
        SCOPED_TRACE(readerDelayMs);
        SpanFrames sequence(views);
        PicturePipeline pipeline(sequence, 96, 64);
        PictureRebuilder expected(96, 64);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const PixelRect covered = expected.ApplyFrame(frames[i]);
            const std::optional<PicturePipeline::Picture> picture = pipeline.Next();
            ASSERT_TRUE(picture) << i;
            EXPECT_EQ(picture->covered, covered) << i;
            EXPECT_EQ(picture->changed, expected.Changed()) << i;
            EXPECT_TRUE(testing::SamePicture(testing::AsRgb(picture->image), testing::AsRgb(expected.Picture()))) << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(readerDelayMs));
        }
        EXPECT_FALSE(pipeline.Next()) << "the end of the frames";
        EXPECT_FALSE(pipeline.Next()) << "and it stays there";
    }
}

TEST(PicturePipelineTest, StopsWhenTheReaderLeavesEarly) {
    const auto frames = testing::RecordScreens(testing::DesktopScreens(96, 64, 12), {});
    const auto views = testing::Views(frames);
    for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        SpanFrames sequence(views);
        PicturePipeline pipeline(sequence, 96, 64);
        for (std::size_t i = 0; i < taken; ++i) pipeline.Next();
    }  // each destructor returns: the worker did not wait for a reader that is gone
}

}  // namespace
}  // namespace glimwell
