// Choosing a frame's records before decoding: admitted images only, rectangles that meet the
// picture, and a pixel budget per frame.
#include <gtest/gtest.h>

#include "play/record_selection.h"
#include "play/test_images.h"

namespace glimwell {
namespace {

using namespace testing;

std::vector<std::pair<int, int>> Corners(const std::vector<RecordToDraw>& records) {
    std::vector<std::pair<int, int>> out;
    for (const RecordToDraw& r : records) out.emplace_back(r.record.x, r.record.y);
    return out;
}

TEST(RecordSelectionTest, SkipsRecordsThatMissThePictureOrAreNotAdmitted) {
    const Bytes bmp = MakeBmp(10, 10);
    Bytes frame;
    // Corners just inside and just outside a 100 x 50 picture, in frame order.
    for (auto [x, y] : {std::pair{-9, -9}, {-10, 0}, {0, -10}, {99, 49}, {100, 0}, {0, 50}, {-30000, 20}, {50, 25}})
        frame = Concat({frame, Record(x, y, bmp)});
    for (const BypassImage& b : BypassImages()) frame = Concat({frame, Record(0, 0, b.bytes)});
    frame = Concat({frame, Record(1, 2, MakePng(3, 3, Bytes(4, 0))), Record(3, 4, MakeJpeg(8, 8, Bytes{1}))});
    const std::vector<RecordToDraw> selected = SelectRecordsToDraw(frame, 100, 50);
    EXPECT_EQ(Corners(selected), (std::vector<std::pair<int, int>>{{-9, -9}, {99, 49}, {50, 25}, {1, 2}, {3, 4}}));
    EXPECT_EQ(selected[3].image.kind, ImageKind::Png);
}

TEST(RecordSelectionTest, StopsWhenTheFramePassesItsPixelBudget) {
    // A 1920 x 1080 picture may decode four pictures' worth: four whole-screen records fit,
    // the fifth ends the frame; tiny records count as kMinRecordCost each.
    const std::uint64_t budget = FramePixelBudget(1920, 1080);
    EXPECT_EQ(budget, 4ull * 1920 * 1080);
    Bytes header = MakeBmp(1920, 1080);
    header.resize(54);  // the selection reads headers only
    Bytes frame;
    for (int i = 0; i < 6; ++i) frame = Concat({frame, Record(0, 0, header)});
    EXPECT_EQ(SelectRecordsToDraw(frame, 1920, 1080).size(), 4u);

    const Bytes tiny = Record(0, 0, MakeBmp(1, 1));
    Bytes many;
    for (std::uint64_t i = 0; i < budget / kMinRecordCost + 100; ++i) many.insert(many.end(), tiny.begin(), tiny.end());
    EXPECT_EQ(SelectRecordsToDraw(many, 1920, 1080).size(), budget / kMinRecordCost);
    // A small picture still draws a handful of records.
    EXPECT_EQ(FramePixelBudget(16, 16), kFramePixelFloor);
    EXPECT_EQ(FramePixelBudget(-5, 10), kFramePixelFloor);
}

}  // namespace
}  // namespace glimwell
