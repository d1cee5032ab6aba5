// What a stretch of frames changes, in a few rectangles: the touched list always holds every
// record, the painted list only rectangles that a record painted at the frame it names, and both
// stay within their bound; a region covers a rectangle exactly when every pixel is in it.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "format/changed_area.h"
#include "format/record_selection.h"
#include "play/test_images.h"

namespace glimwell {
namespace {

using namespace glimwell::testing;

constexpr std::int32_t kSide = 40;

// Pixels of a kSide x kSide field, set where rectangles lie.
struct Field {
    std::vector<bool> set = std::vector<bool>(kSide * kSide, false);
    void Paint(const PixelRect& rect) {
        for (std::int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, kSide); ++y)
            for (std::int32_t x = std::max(rect.left, 0); x < std::min(rect.right, kSide); ++x) set[y * kSide + x] = true;
    }
    bool Holds(const PixelRect& rect) const {
        for (std::int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, kSide); ++y)
            for (std::int32_t x = std::max(rect.left, 0); x < std::min(rect.right, kSide); ++x)
                if (!set[y * kSide + x]) return false;
        return true;
    }
};

struct Random {
    std::uint32_t seed;
    std::int32_t Below(std::int32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int32_t>((seed >> 8) % static_cast<std::uint32_t>(n));
    }
    PixelRect Rect(std::int32_t maxSide) {
        const std::int32_t x = Below(kSide) - 2, y = Below(kSide) - 2;
        return {x, y, x + 1 + Below(maxSide), y + 1 + Below(maxSide)};
    }
};

TEST(ChangedAreaTest, TouchedHoldsEveryRecordAndPaintedOnlyWhatWasPainted) {
    const struct {
        const char* name;
        std::uint32_t seed;
        std::int32_t maxSide;
        int repeatEvery;  // every so many records the same "video" rectangle, 0 for none
    } cases[] = {{"small and scattered", 1, 6, 0}, {"large", 2, 30, 0}, {"a video area and a cursor", 3, 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Random random{c.seed};
        ChangedArea area;
        std::vector<PixelRect> added;
        std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint64_t>> addedAt;
        for (std::uint64_t frame = 0; frame < 300; ++frame) {
            const PixelRect rect = c.repeatEvery && frame % c.repeatEvery == 0 ? PixelRect{10, 12, 30, 25}
                                                                             : random.Rect(c.maxSide);
            area.Add(rect, frame);
            added.push_back(rect);
            addedAt.insert({rect.left, rect.top, rect.right, rect.bottom, frame});

            ASSERT_LE(area.Touched().size(), kMaxChangedRects);
            ASSERT_LE(area.Painted().size(), kMaxChangedRects);
            Field touched;
            for (const PixelRect& t : area.Touched()) touched.Paint(t);
            for (const PixelRect& r : added) ASSERT_TRUE(touched.Holds(r)) << "frame " << frame;
            for (const PaintedRect& p : area.Painted()) {
                ASSERT_TRUE(addedAt.count({p.rect.left, p.rect.top, p.rect.right, p.rect.bottom, p.frame}))
                    << "painted rectangle no record painted at frame " << p.frame;
            }
        }
        if (c.repeatEvery) {
            EXPECT_EQ(area.Painted().front(), (PaintedRect{{10, 12, 30, 25}, 0})) << "the largest, from its first frame";
        }
    }
}

TEST(ChangedAreaTest, FramesAddTheRecordsAnyPictureMayDraw) {
    const Bytes frame = Concat({Record(-3, 5, MakeBmp(8, 4)), Record(20, 20, ToBytesForTest("not an image")),
                                Record(100, 2, MakePng(6, 7, {}))});
    ChangedArea area;
    area.AddFrame(frame, 9);
    EXPECT_EQ(area.Touched(), (std::vector<PixelRect>{{-3, 5, 5, 9}, {100, 2, 106, 9}}));
    EXPECT_EQ(area.Painted(), (std::vector<PaintedRect>{{{-3, 5, 5, 9}, 9}, {{100, 2, 106, 9}, 9}}));
    const std::uint64_t cost = RecordCost({ImageKind::Bmp, 8, 4}, MakeBmp(8, 4).size()) +
                               RecordCost({ImageKind::Png, 6, 7}, MakePng(6, 7, {}).size());
    EXPECT_EQ(area.MaxFrameCost(), cost);
    area.AddFrame({}, 10);
    EXPECT_EQ(area.MaxFrameCost(), cost);
}

TEST(RegionCoversTest, AnswersAsThePixelsDo) {
    // By hand: two halves cover, a one-pixel gap does not, an empty rectangle always is.
    EXPECT_TRUE(RegionCovers({{0, 0, 10, 5}, {0, 5, 10, 10}}, {2, 2, 8, 8}));
    EXPECT_FALSE(RegionCovers({{0, 0, 10, 5}, {0, 6, 10, 10}}, {2, 2, 8, 8}));
    EXPECT_TRUE(RegionCovers({}, {3, 3, 3, 9}));
    EXPECT_FALSE(RegionCovers({}, {3, 3, 4, 9}));
    // At random, against the pixels.
    Random random{77};
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<PixelRect> region;
        Field field;
        const int count = random.Below(12);
        for (int i = 0; i < count; ++i) {
            region.push_back(random.Rect(25));
            field.Paint(region.back());
        }
        PixelRect rect = random.Rect(20);
        rect = Intersect(rect, {0, 0, kSide, kSide});
        ASSERT_EQ(RegionCovers(region, rect), field.Holds(rect)) << "trial " << trial;
    }
}

}  // namespace
}  // namespace glimwell
