// Choosing a frame's records before decoding: admitted images only, rectangles that meet the
// picture, and a pixel budget per frame.
#include <gtest/gtest.h>

#include "format/record_selection.h"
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

Bytes Repeated(ByteView record, std::size_t count) {
    Bytes out;
    out.reserve(record.size() * count);
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), record.begin(), record.end());
    return out;
}

TEST(RecordSelectionTest, StopsWhenTheFramePassesItsBudget) {
    // A 1920 x 1080 picture may spend four pictures' worth of units: three whole-screen records
    // fit, the fourth (with its fixed cost) ends the frame.
    const std::uint64_t budget = FrameBudget(1920, 1080);
    EXPECT_EQ(budget, 4ull * 1920 * 1080);
    Bytes header = MakeBmp(1920, 1080);
    header.resize(54);  // the selection reads headers only
    EXPECT_EQ(SelectRecordsToDraw(Repeated(Record(0, 0, header), 6), 1920, 1080).size(), 3u);

    // Tiny records cost their fixed part: some 800 fit, whatever follows.
    const Bytes tinyBmp = MakeBmp(1, 1);
    const std::uint64_t tinyCost = RecordCost({ImageKind::Bmp, 1, 1}, tinyBmp.size());
    EXPECT_EQ(tinyCost, kRecordFixedCost + 1 + tinyBmp.size() / kPayloadBytesPerUnit);
    const std::vector<RecordToDraw> tiny =
        SelectRecordsToDraw(Repeated(Record(0, 0, tinyBmp), budget / tinyCost + 100), 1920, 1080);
    EXPECT_EQ(tiny.size(), budget / tinyCost);
    EXPECT_GT(tiny.size(), 700u);
    EXPECT_LT(tiny.size(), 1000u);

    // A small picture still draws a handful of records.
    EXPECT_EQ(FrameBudget(16, 16), kFrameBudgetFloor);
    EXPECT_EQ(FrameBudget(-5, 10), kFrameBudgetFloor);
}

TEST(RecordSelectionTest, PayloadBytesCountSoABloatedImageIsNotDecoded) {
    // One pixel followed by 8 MiB that the decoder would be handed: more than the whole budget
    // of a small picture. The same pixel without the bloat is drawn.
    Bytes bloated = MakeBmp(1, 1);
    bloated.resize(bloated.size() + (8u << 20), 0x11);
    const Bytes frame = Concat({Record(0, 0, bloated), Record(5, 5, MakeBmp(1, 1))});
    EXPECT_TRUE(SelectRecordsToDraw(frame, 100, 100).empty());
    EXPECT_EQ(Corners(SelectRecordsToDraw(Record(5, 5, MakeBmp(1, 1)), 100, 100)),
              (std::vector<std::pair<int, int>>{{5, 5}}));
}

TEST(RecordSelectionTest, LooksAtNoMoreThanTheFirstRecordsOfAFrame) {
    // Records off the picture cost nothing to draw but still take a look each: a drawable record
    // after kMaxRecordsExamined of them is not reached, one place earlier it is. The same holds
    // where a foreign record first turns the splitting plain.
    const Bytes off = Record(-30000, -30000, MakeBmp(1, 1));
    const Bytes good = Record(7, 8, MakeBmp(2, 2));
    const Bytes foreign = Record(0, 0, ToBytesForTest("not an image"));
    for (const Bytes& lead : {Bytes{}, foreign}) {
        const std::size_t leadRecords = lead.empty() ? 0 : 1;
        const Bytes past = Concat({lead, Repeated(off, kMaxRecordsExamined - leadRecords), good});
        const Bytes within = Concat({lead, Repeated(off, kMaxRecordsExamined - leadRecords - 1), good});
        EXPECT_TRUE(SelectRecordsToDraw(past, 100, 100).empty());
        EXPECT_EQ(Corners(SelectRecordsToDraw(within, 100, 100)), (std::vector<std::pair<int, int>>{{7, 8}}));
    }
}

// The heaviest frames our own recorder writes draw whole on the picture they were recorded
// on: many unmerged small regions (about one per 6000 pixels of screen), or the whole screen
// cut into bands by the encoding workers, each with the cursor's erase and draw squares.
TEST(RecordSelectionTest, DrawsTheRecordersHeaviestFramesWhole) {
    struct Case {
        const char* name;
        int width, height, regionWidth, regionHeight, regions;
    };
    const Case cases[] = {
        {"360 small regions at 1920 x 1080", 1920, 1080, 16, 30, 360},
        {"whole screen in 70 bands at 1920 x 1080", 1920, 1080, 1920, 16, 70},
        {"90 small regions at 800 x 600", 800, 600, 16, 30, 90},
        {"whole screen in 40 bands at 800 x 600", 800, 600, 800, 15, 40},
    };
    for (const Case& c : cases) {
        const Bytes region = MakeBmp(c.regionWidth, c.regionHeight);
        Bytes frame;
        for (int i = 0; i < c.regions; ++i) {
            const int x = (i * 112) % (c.width - c.regionWidth + 1);
            const int y = (i * c.regionHeight) % (c.height - c.regionHeight + 1);
            const Bytes record = Record(x, y, region);
            frame.insert(frame.end(), record.begin(), record.end());
        }
        const Bytes cursor = MakeBmp(32, 32);
        frame = Concat({frame, Record(100, 100, cursor), Record(130, 110, cursor)});
        EXPECT_EQ(SelectRecordsToDraw(frame, c.width, c.height).size(), static_cast<std::size_t>(c.regions) + 2)
            << c.name;
    }
}

}  // namespace
}  // namespace glimwell
