// Change detection and merging on synthetic pictures in memory, 32 bits per pixel.
#include "record/change_detection.h"

#include <gtest/gtest.h>

#include <optional>

#include <ostream>
#include <string>

#include "record/capture_settings.h"
#include "record/change_detector.h"
#include "record/cursor_square.h"
#include "record/row_random.h"

namespace glimwell {

// Lets gtest print a PixelRect as {left,top,right,bottom} in failure messages; it sits in the
// glimwell namespace, outside the anonymous one, so argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
    return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

struct Point { int x, y; };

// A reference picture and a fresh one that differs at the given pixels.
struct SyntheticScreen {
    // The reference is byte 0x40 throughout, and each listed change flips the second byte of its
    // 4-byte pixel to 0xBF, so every listed pixel differs and no other does.
    SyntheticScreen(int w, int h, int step, const std::vector<Point>& changes)
        : geometry{w, h, step, BlockBytesFor(32)}, rowBytes(static_cast<std::size_t>(RowBytesFor(w, 32))),
          reference(rowBytes * h, 0x40), fresh(reference) {
        for (Point p : changes) fresh[p.y * rowBytes + p.x * 4 + 1] ^= 0xFF;
    }
    // The callback hands the detector row y of the fresh and the reference buffer as two views of
    // one row each.
    std::vector<PixelRect> Find(int firstRow) const {
        return FindDirtyRegions(firstRow, geometry, [this](std::int32_t y) {
            return std::pair<ByteView, ByteView>(ByteView(fresh).subspan(y * rowBytes, rowBytes),
                                                 ByteView(reference).subspan(y * rowBytes, rowBytes));
        });
    }
    // Width, height, row step and the 64 bytes of one block at 32 bits.
    SampleGeometry geometry;
    std::size_t rowBytes;
    Bytes reference;
    Bytes fresh;
};

struct DetectCase {
    std::string name;
    int width, height, firstRow;
    std::vector<Point> changes;
    std::vector<PixelRect> expected;
};

// Lets gtest name a case by its name instead of dumping its bytes.
void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

class DetectionTest : public testing::TestWithParam<DetectCase> {};

// Rows stored bottom-up, as in a bottom-up bitmap, seen top-down through a negative stride.
Bytes Flipped(const Bytes& rows, std::size_t rowBytes) {
    Bytes out(rows.size());
    const std::size_t count = rows.size() / rowBytes;
    for (std::size_t y = 0; y < count; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), rowBytes,
                    out.begin() + static_cast<std::ptrdiff_t>((count - 1 - y) * rowBytes));
    return out;
}

TEST_P(DetectionTest, FindsTheExpectedRectangles) {
    const DetectCase& c = GetParam();
    // Example with step 15: the change at (40, 45) lies in block 40 / 16 = 2, so columns 32..48,
    // and row 45 is sampled from first row 0, so rows 30..59.
    const SyntheticScreen screen(c.width, c.height, 15, c.changes);
    EXPECT_EQ(screen.Find(c.firstRow), c.expected);

    // The detector reads the same rows in place through views, top-down or bottom-up alike.
    const auto stride = static_cast<std::ptrdiff_t>(screen.rowBytes);
    // The same buffers as views with a positive stride; ChangeDetector reads them in place and
    // must agree with the callback form.
    const PixelView fresh{screen.fresh.data(), stride, c.width, c.height, 32};
    const PixelView reference{screen.reference.data(), stride, c.width, c.height, 32};
    EXPECT_EQ(ChangeDetector(15).Find(c.firstRow, fresh, reference), c.expected);
    const Bytes freshUp = Flipped(screen.fresh, screen.rowBytes), referenceUp = Flipped(screen.reference, screen.rowBytes);
    // Byte offset of the last stored row, where the flipped buffers keep the picture's top row;
    // the negative stride walks up from there.
    const std::ptrdiff_t last = stride * (c.height - 1);
    EXPECT_EQ(ChangeDetector(15).Find(c.firstRow, {freshUp.data() + last, -stride, c.width, c.height, 32},
                                      {referenceUp.data() + last, -stride, c.width, c.height, 32}),
              c.expected);
}

// Row step 15: a run found on sampled row y covers rows y - 15 .. y + 13 (bottom y + 14).
INSTANTIATE_TEST_SUITE_P(Cases, DetectionTest, testing::Values(
    DetectCase{"FiveUnchangedBlocksBridged", 320, 240, 0, {{0, 30}, {96, 30}}, {{0, 15, 112, 44}}},
    DetectCase{"SixUnchangedBlocksSplit", 320, 240, 0, {{0, 30}, {112, 30}}, {{0, 15, 16, 44}, {112, 15, 128, 44}}},
    DetectCase{"ConversionToPixels", 320, 240, 0, {{40, 45}}, {{32, 30, 48, 59}}},
    DetectCase{"TopAndBottomClamped", 320, 230, 0, {{0, 0}, {280, 225}}, {{0, 0, 16, 14}, {272, 210, 288, 230}}},
    DetectCase{"RightEdgeNearTheScreenEdgeWidened", 1366, 240, 0, {{1350, 15}}, {{1344, 0, 1366, 29}}},
    DetectCase{"RightEdgeFurtherInKept", 1366, 240, 0, {{1330, 15}}, {{1328, 0, 1344, 29}}},
    DetectCase{"OnlyTheLastColumnsGiveAnEmptyRun", 1366, 240, 0, {{1362, 15}}, {{0, 0, 0, 8}}},
    DetectCase{"ChangeBetweenSampledRowsMissed", 320, 240, 0, {{0, 7}}, {}},
    DetectCase{"ChangeOnASampledRowFound", 320, 240, 7, {{0, 7}}, {{0, 0, 16, 21}}},
    DetectCase{"RowsCloseBelowMergeIntoOne", 320, 240, 0, {{0, 30}, {0, 45}, {20, 60}}, {{0, 15, 32, 74}}}),
    [](const testing::TestParamInfo<DetectCase>& info) { return info.param.name; });

struct MergeCase {
    std::string name;
    GroupList groups;
    std::vector<PixelRect> expected;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class MergingTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergingTest, MergesByTheBoundsOfEachBranch) {
    // Groups are given in blocks and rows; in every expected result blocks become 16-pixel columns
    // and each rectangle reaches 8 rows above and below, so rows 61..70 become 53..78 and rows
    // 0..10 become 0..18 with the top clamped at 0.
    EXPECT_EQ(MergeRuns(GetParam().groups, SampleGeometry{1920, 1080, 15, 64}), GetParam().expected);
}

// R = {0, 0, 1, 10} in blocks and rows. A second run far to the right makes a group's span much
// wider than R, so its runs are compared one by one (strict bounds); a group as wide as R is
// compared by its span (inclusive bounds).
INSTANTIATE_TEST_SUITE_P(Cases, MergingTest, testing::Values(
    MergeCase{"SingleRunSixtyRowsBelowNotMerged",
              {{{0, 0, 1, 10}}, {{0, 61, 1, 70}, {10, 61, 11, 70}}},
              {{0, 0, 16, 18}, {0, 53, 16, 78}, {160, 53, 176, 78}}},
    MergeCase{"SingleRunFiftyNineRowsBelowMerged",
              {{{0, 0, 1, 10}}, {{0, 60, 1, 69}, {10, 60, 11, 69}}},
              {{0, 0, 16, 77}, {160, 52, 176, 77}}},
    MergeCase{"SpanSixtyRowsBelowMerged", {{{0, 0, 1, 10}}, {{0, 61, 1, 70}}}, {{0, 0, 16, 78}}},
    MergeCase{"SpanSixtyOneRowsBelowNotMerged", {{{0, 0, 1, 10}}, {{0, 62, 1, 71}}}, {{0, 0, 16, 18}, {0, 54, 16, 79}}},
    MergeCase{"RunFiveBlocksRightNotJoined",
              {{{0, 0, 5, 10}}, {{6, 5, 10, 14}, {20, 5, 21, 14}}},
              {{0, 0, 80, 18}, {96, 0, 160, 22}, {320, 0, 336, 22}}},
    MergeCase{"SpanFiveBlocksRightJoined", {{{0, 0, 5, 10}}, {{6, 5, 10, 14}}}, {{0, 0, 160, 22}}},
    MergeCase{"RunInsideIsSwallowed", {{{0, 0, 12, 40}}, {{2, 5, 3, 30}, {11, 5, 12, 30}}}, {{0, 0, 192, 48}}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

// Row 6 is not among the rows sampled from first row 8 or 0, only from first row 6; pixel 50 gives
// columns 48..64, and rows run from 6 - 15, clamped to 0, to 6 + 14.
TEST(ChangeDetectionTest, ChangeBetweenSampledRowsIsFoundInALaterTick) {
    // After seeding, the first rows drawn for step 15 are 8, 0, 6.
    const SyntheticScreen screen(320, 240, 15, {{50, 6}});
    SeedRowRandom(kRowRandomSeed);
    EXPECT_TRUE(screen.Find(DrawFirstRow(15)).empty());
    EXPECT_TRUE(screen.Find(DrawFirstRow(15)).empty());
    EXPECT_EQ(screen.Find(DrawFirstRow(15)), (std::vector<PixelRect>{{48, 0, 64, 20}}));
}

// For step 1 each call gives first row 0, and step 0 gives 0 as well.
TEST(ChangeDetectionTest, StepOneNeverConsultsTheGenerator) {
    SeedRowRandom(kRowRandomSeed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DrawFirstRow(1), 0);
    EXPECT_EQ(DrawFirstRow(0), 0);  // never set up: no division by a zero step
    EXPECT_EQ(NextRowRandom(), 20835);
}

// A square defaults to 32 x 32 and its region is clamped to the screen, so {-10, -5} keeps 22 x 27
// pixels at the corner, and a square wholly to the right gets a right edge left of its left edge.
TEST(CursorSquareTest, RegionIsClampedToTheScreen) {
    struct Case { CursorSquare square; PixelRect expected; };
    const Case cases[] = {
        {{100, 200}, {100, 200, 132, 232}},
        {{1900, 1070}, {1900, 1070, 1920, 1080}},  // partly off the right and bottom edges
        {{-10, -5}, {0, 0, 22, 27}},
        {{1930, 10}, {1930, 10, 1920, 42}},  // wholly off: no pixels
        {{13, 0}, {13, 0, 45, 32}},
        {{100, 200, 48, 48}, {100, 200, 148, 248}},
    };
    for (const Case& c : cases) EXPECT_EQ(CursorRegion(c.square, 1920, 1080), c.expected) << c.expected;
    EXPECT_FALSE(CursorRegion({1930, 10}, 1920, 1080).HasPixels());
    // The whole square must lie within the rectangle: at y 17 it reaches 49, past bottom 48.
    EXPECT_TRUE(SquareInside({16, 16}, {16, 16, 48, 48}));
    EXPECT_FALSE(SquareInside({16, 17}, {16, 16, 48, 48}));
    // Only a region that paints over part of the square makes the cursor go out again.
    EXPECT_TRUE(SquareOverlaps({100 - 31, 50}, {100, 40, 200, 60}));
    EXPECT_FALSE(SquareOverlaps({100 - 32, 50}, {100, 40, 200, 60}));
    EXPECT_TRUE(SquareOverlaps({199, 59}, {100, 40, 200, 60}));
    EXPECT_FALSE(SquareOverlaps({200, 50}, {100, 40, 200, 60}));
    EXPECT_FALSE(SquareOverlaps({150, 60}, {100, 40, 200, 60}));
    // A square of the given size 200 x 200 from (90, 30) covers the rectangle.
    EXPECT_TRUE(SquareOverlaps({90, 30, 200, 200}, {100, 40, 200, 60}));
}

TEST(CursorSquareTest, PlanSendsTheEraseAndDrawSquaresOnlyWhenThePlayerNeedsThem) {
    using Rects = std::vector<PixelRect>;
    // Shown and 32 x 32 by default; the hidden one has the same place and size with shown false.
    const CursorSquare at100{100, 100};
    const CursorSquare hidden100{100, 100, 32, 32, false};
    const PixelRect square100{100, 100, 132, 132};
    struct Case {
        const char* what;
        CursorSquare last, now;
        bool handleChanged;
        Rects changed;
        std::optional<PixelRect> erase, draw;
    };
    // An erase is left out when the old square was off the screen, was already hidden, or a change
    // repaints it whole; a draw comes only while shown, when the cursor moved, grew, changed
    // shape, came back or was painted over in part.
    const Case cases[] = {
        {"still, nothing changed", at100, at100, false, {}, std::nullopt, std::nullopt},
        {"still, a change beside it", at100, at100, false, {{132, 100, 200, 132}}, std::nullopt, std::nullopt},
        {"still, a change over part of it", at100, at100, false, {{120, 0, 200, 101}}, std::nullopt, square100},
        {"new shape in place", at100, at100, true, {}, std::nullopt, square100},
        {"moved", at100, {300, 40}, false, {}, square100, PixelRect{300, 40, 332, 72}},
        {"moved, old place repainted whole", at100, {300, 40}, false, {{96, 96, 140, 140}}, std::nullopt,
         PixelRect{300, 40, 332, 72}},
        {"grew in place", at100, {100, 100, 48, 48}, false, {}, square100, PixelRect{100, 100, 148, 148}},
        {"moved from off the screen", {1930, 10}, at100, false, {}, std::nullopt, square100},
        {"moved to the corner", at100, {1910, 1075}, false, {}, square100, PixelRect{1910, 1075, 1920, 1080}},
        // A hidden cursor is erased as when it moves away, and never drawn.
        {"hidden in place", at100, hidden100, false, {}, square100, std::nullopt},
        {"hidden and moved", at100, {300, 40, 32, 32, false}, true, {}, square100, std::nullopt},
        {"hidden, old place repainted whole", at100, hidden100, false, {{96, 96, 140, 140}}, std::nullopt,
         std::nullopt},
        {"still hidden, a change over it", hidden100, hidden100, false, {{120, 0, 200, 101}}, std::nullopt,
         std::nullopt},
        {"still hidden, moved", hidden100, {300, 40, 32, 32, false}, false, {}, std::nullopt, std::nullopt},
        {"shown again in place", hidden100, at100, false, {}, std::nullopt, square100},
        {"shown again elsewhere", hidden100, {300, 40}, false, {}, std::nullopt, PixelRect{300, 40, 332, 72}},
    };
    for (const Case& c : cases) {
        // PlanCursor plans for a 1920 x 1080 screen; erase and draw are empty when nothing is to
        // be sent.
        const CursorPlan plan = PlanCursor(c.last, c.now, c.handleChanged, c.changed, 1920, 1080);
        EXPECT_EQ(plan.erase, c.erase) << c.what;
        EXPECT_EQ(plan.draw, c.draw) << c.what;
    }
}

}  // namespace
}  // namespace glimwell
