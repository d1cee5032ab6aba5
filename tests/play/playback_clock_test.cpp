// The playback clock and its catch-up: a tick applies every frame due, in order, and is painted
// once; with wake-ups on the 15.625 ms grid of the Windows timer every frame still gets its own
// picture at 25 fps, and the counts stay exact at every speed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "play/playback_clock.h"
#include "play/playback_time.h"

namespace glimwell {
namespace {

// Windows fires a window timer on its system tick, whatever shorter period was asked for.
constexpr double kSystemTickMs = 15.625;

struct GridRun {
    std::int64_t applied = 0;
    std::int64_t paints = 0;
    std::int64_t maxPerPaint = 0;
    bool ended = false;
    std::vector<std::int64_t> order;
};

// Ticks on the system grid from 0 to `untilMs`; each tick that applies frames paints once.
GridRun TickOnGrid(double periodMs, double speed, std::int64_t frames, double untilMs) {
    PlaybackPacer pacer;
    pacer.Start(0, 0, frames, periodMs, speed);
    GridRun run;
    for (int tick = 0; tick * kSystemTickMs <= untilMs && !run.ended; ++tick) {
        const auto result = pacer.Advance(tick * kSystemTickMs, [&](std::int64_t index) {
            run.order.push_back(index);
            return true;
        });
        run.applied += result.applied;
        if (result.applied > 0) ++run.paints;
        run.maxPerPaint = std::max(run.maxPerPaint, result.applied);
        run.ended = result.ended;
    }
    return run;
}

TEST(PlaybackPacerTest, SystemTickGridKeepsRecordedTimeAndCountsExact) {
    const struct {
        double period, speed;
        bool everyFramePainted;  // the wake-ups come more often than the frames
    } cases[] = {
        {40, 1, true},      // 25 fps
        {100, 1, true},     // 10 fps
        {40, 0.25, true},
        {100, 4, true},     // 25 ms per frame at 4x
        {40, 2, true},      // 20 ms per frame, still longer than a wake-up
        {40, 4, false},     // 10 ms per frame
        {1000, 1, true},    // 1 fps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " ms at " << c.speed << "x");
        // Ten seconds of ticks; the frames due by then: one at 0 and one each period / speed after.
        const double until = 10000;
        const auto due = static_cast<std::int64_t>(std::floor(until * c.speed / c.period + 1e-9)) + 1;
        const GridRun run = TickOnGrid(c.period, c.speed, 1 << 20, until);
        EXPECT_EQ(run.applied, due);
        for (std::size_t i = 0; i < run.order.size(); ++i) ASSERT_EQ(run.order[i], static_cast<std::int64_t>(i));
        if (c.everyFramePainted) {
            EXPECT_EQ(run.paints, run.applied);
        } else {
            EXPECT_LT(run.paints, run.applied);
            // No wake-up is missed: each carries what its 15.625 ms brought, and no more.
            EXPECT_LE(run.maxPerPaint, static_cast<std::int64_t>(std::ceil(kSystemTickMs * c.speed / c.period)));
        }
    }
}

TEST(PlaybackPacerTest, LateTickAppliesEveryFrameDueAndPaintsOnce) {
    PlaybackPacer pacer;
    pacer.Start(1000, 0, 100, 40, 1);
    std::vector<std::int64_t> applied;
    const auto apply = [&](std::int64_t index) {
        applied.push_back(index);
        return true;
    };
    EXPECT_EQ(pacer.Advance(1000, apply).applied, 1);  // the first frame at once
    EXPECT_EQ(pacer.Advance(1039, apply).applied, 0);
    // 200 ms late: frames 1 to 5 came due meanwhile, all are applied in one tick.
    EXPECT_EQ(pacer.Advance(1200, apply).applied, 5);
    EXPECT_EQ(applied, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(pacer.NextFrame(), 6);
}

// The clock starts when the first frame is shown, however late it was decoded; after it, frames
// not decoded yet wait, and every one is applied once ready.
TEST(PlaybackPacerTest, FirstFrameStartsTheClockAndNoFrameIsSkipped) {
    PlaybackPacer pacer;
    pacer.Start(0, 0, 10, 100, 1);
    std::int64_t ready = 0;
    std::vector<std::int64_t> applied;
    const auto apply = [&](std::int64_t index) {
        if (index >= ready) return false;
        applied.push_back(index);
        return true;
    };
    EXPECT_EQ(pacer.Advance(300, apply).applied, 0);
    ready = 2;  // the worker has decoded frames 0 and 1
    EXPECT_EQ(pacer.Advance(450, apply).applied, 1);  // frame 0 at 450, frame 1 due at 550
    EXPECT_EQ(pacer.Advance(650, apply).applied, 1);  // frame 2 is due but not decoded
    ready = 10;
    EXPECT_EQ(pacer.Advance(860, apply).applied, 3);  // frames 2, 3, 4 were due
    EXPECT_EQ(applied, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(PlaybackPacerTest, EndsOnePeriodAfterTheLastFrameAndEmptyRecordingsAtOnce) {
    PlaybackPacer pacer;
    pacer.Start(0, 0, 3, 100, 1);
    const auto apply = [](std::int64_t) { return true; };
    auto tick = pacer.Advance(250, apply);
    EXPECT_EQ(tick.applied, 3);
    EXPECT_FALSE(tick.ended);  // the last frame shows for its own period
    EXPECT_TRUE(pacer.Advance(300, apply).ended);

    pacer.Start(0, 0, 0, 100, 1);
    tick = pacer.Advance(0, apply);
    EXPECT_EQ(tick.applied, 0);
    EXPECT_TRUE(tick.ended);
}

// While the recording is still being counted, the last counted frame is not the end: playback
// waits there and goes on with the frames counted later, in order.
TEST(PlaybackPacerTest, ACountNotFinalWaitsForMoreFrames) {
    PlaybackPacer pacer;
    std::vector<std::int64_t> applied;
    const auto apply = [&](std::int64_t index) { return applied.push_back(index), true; };
    pacer.Start(0, 0, 2, 100, 1);
    pacer.SetCount(2, false);
    EXPECT_FALSE(pacer.Advance(500, apply).ended);
    pacer.SetCount(4, false);
    EXPECT_EQ(pacer.Advance(510, apply).applied, 2);
    pacer.SetCount(4, true);
    EXPECT_TRUE(pacer.Advance(520, apply).ended);
    EXPECT_EQ(applied, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST(PlaybackPacerTest, SpeedChangeKeepsThePositionReached) {
    PlaybackPacer pacer;
    pacer.Start(0, 0, 1000, 100, 1);
    const auto apply = [](std::int64_t) { return true; };
    EXPECT_EQ(pacer.Advance(250, apply).applied, 3);  // frames 0, 1, 2; position 2.5
    pacer.SetSpeed(250, 4);
    EXPECT_EQ(pacer.Advance(262, apply).applied, 0);  // position 2.98
    EXPECT_EQ(pacer.Advance(263, apply).applied, 1);  // position 3.02
    EXPECT_EQ(pacer.Advance(500, apply).applied, 9);  // position 12.5: frames 4 to 12
    // A start in the future (after a seek) keeps the next frame back until its time.
    pacer.Start(1000, 50, 1000, 100, 1);
    EXPECT_EQ(pacer.Advance(950, apply).applied, 0);
}

TEST(PlaybackTimeTest, TimeAndSpeedTexts) {
    const struct {
        std::int64_t position, total;
        const wchar_t* text;
    } cases[] = {
        {0, 0, L"00:00 / 00:00"},
        {725999, 3599999, L"12:05 / 59:59"},
        {725000, 3600000, L"00:12:05 / 01:00:00"},
        {36000000, 36000000, L"10:00:00 / 10:00:00"},
        {-5, 1000, L"00:00 / 00:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaybackTimeText(c.position, c.total), c.text);
    EXPECT_EQ(SpeedText(0.25), L"0.25x");
    EXPECT_EQ(SpeedText(1), L"1x");
    EXPECT_EQ(SpeedText(4), L"4x");
}

}  // namespace
}  // namespace glimwell
