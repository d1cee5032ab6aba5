// A seek's plan leaves out exactly the stretches that later stretches it reads paint over: not a
// stretch whose painter comes after the target, or has frames the player may cut short, or lies
// before the checkpoint; frames no stretch describes are read.
#include <gtest/gtest.h>

#include "format/record_selection.h"
#include "play/replay_plan.h"

namespace glimwell {
namespace {

constexpr std::int32_t kWidth = 100, kHeight = 80;
constexpr PixelRect kWhole{0, 0, kWidth, kHeight}, kVideo{20, 10, 60, 40}, kCursor{70, 60, 80, 70};

FrameStretch Stretch(std::uint64_t first, std::uint64_t end, std::vector<PaintedRect> painted,
                     std::uint64_t cost = 1000) {
    FrameStretch stretch{first, end, {}};
    for (const PaintedRect& p : painted) stretch.changes.Add(p.rect, p.frame);
    stretch.changes.NoteFrameCost(cost);
    return stretch;
}

// Frames 0-9 start with the whole screen; every stretch of ten after it changes the video area
// from its first frame on.
std::vector<FrameStretch> VideoRecording() {
    std::vector<FrameStretch> stretches{Stretch(0, 10, {{kWhole, 0}, {kVideo, 1}})};
    for (std::uint64_t first = 10; first < 60; first += 10) stretches.push_back(Stretch(first, first + 10, {{kVideo, first}}));
    return stretches;
}

TEST(ReplayPlanTest, ReadsOnlyWhatShows) {
    const std::uint64_t overBudget = FrameBudget(kWidth, kHeight) + 1;
    std::vector<FrameStretch> lateVideo = VideoRecording();
    lateVideo[4] = Stretch(40, 50, {{kVideo, 43}});
    std::vector<FrameStretch> cutShort = VideoRecording();
    cutShort[4].changes.NoteFrameCost(overBudget);
    std::vector<FrameStretch> cursor = VideoRecording();
    cursor[2] = Stretch(20, 30, {{kVideo, 20}, {kCursor, 25}});
    std::vector<FrameStretch> wholeScreen = VideoRecording();
    wholeScreen[3] = Stretch(30, 40, {{kVideo, 30}, {kWhole, 35}});
    std::vector<FrameStretch> stillCounting = VideoRecording();
    stillCounting.resize(4);  // frames 40 on not described yet

    const struct {
        const char* name;
        std::vector<FrameStretch> stretches;
        std::int64_t from, target;
        std::vector<FrameSpan> spans;
    } cases[] = {
        {"the first stretch and the target's", VideoRecording(), -1, 45, {{0, 9}, {40, 45}}},
        {"the target's stretch paints after the target", lateVideo, -1, 42, {{0, 9}, {30, 42}}},
        {"and from that frame on", lateVideo, -1, 43, {{0, 9}, {40, 43}}},
        {"a frame over the budget paints nothing sure", cutShort, -1, 45, {{0, 9}, {30, 45}}},
        {"a cursor outside the video area shows", cursor, -1, 45, {{0, 9}, {20, 29}, {40, 45}}},
        {"a whole screen hides all before it", wholeScreen, -1, 45, {{30, 45}}},
        {"from a checkpoint", VideoRecording(), 25, 45, {{40, 45}}},
        {"from a checkpoint in the target's stretch", VideoRecording(), 41, 45, {{42, 45}}},
        {"the target is the checkpoint", VideoRecording(), 45, 45, {}},
        {"frames not described yet", stillCounting, -1, 45, {{0, 9}, {30, 45}}},
        {"no stretches", {}, 3, 45, {{4, 45}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanReplay(c.stretches, c.from, c.target, kWidth, kHeight), c.spans);
    }
}

}  // namespace
}  // namespace glimwell
