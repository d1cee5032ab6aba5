// The range arithmetic of export: clock texts, the frames of a time range at several rates, and
// the ranges refused.
#include <gtest/gtest.h>

#include "export/export_range.h"

namespace glimwell {
namespace {

TEST(ExportRangeTest, ClockTexts) {
    struct Case {
        const wchar_t* text;
        std::optional<std::int64_t> ms;
    };
    for (const Case& c : {Case{L"00:00:00", 0}, Case{L"00:00:12", 12000}, Case{L"01:02:03.5", 3723500},
                          Case{L"0:00:01.25", 1250}, Case{L"00:03:40.007", 220007}, Case{L"123:00:00", 442800000},
                          Case{L"00:60:00", {}}, Case{L"00:00:60", {}}, Case{L"00:00:1", {}}, Case{L"00:00", {}},
                          Case{L"00:00:01.", {}}, Case{L"00:00:01.1234", {}}, Case{L"-1:00:00", {}}, Case{L"", {}},
                          Case{L":00:00", {}}, Case{L"00:00:01x", {}}, Case{L"1234567:00:00", {}}, Case{L"00-00-01", {}}}) {
        EXPECT_EQ(ParseClockTime(c.text), c.ms) << std::wstring(c.text).size();
    }
    EXPECT_EQ(ClockTimeText(12000), L"00:00:12");
    EXPECT_EQ(ClockTimeText(3723500), L"01:02:03.500");
    EXPECT_EQ(ClockTimeText(-5), L"00:00:00");
}

// Frame i is shown from i x period to (i + 1) x period.
TEST(ExportRangeTest, FramesOfARange) {
    struct Case {
        TimeRange range;
        std::int32_t period;
        std::int64_t count;
        std::optional<FrameSpan> frames;
    };
    for (const Case& c : {
             Case{{0, 1000}, 125, 100, FrameSpan{0, 8}},        // 8 fps: exact boundaries
             Case{{250, 625}, 125, 100, FrameSpan{2, 5}},       // a middle range
             Case{{260, 630}, 125, 100, FrameSpan{2, 6}},       // inside frames: the frames shown then
             Case{{0, 1}, 40, 100, FrameSpan{0, 1}},            // 25 fps, one millisecond: one frame
             Case{{1000, 3000}, 1000, 100, FrameSpan{1, 3}},    // 1 fps
             Case{{999, 1001}, 333, 100, FrameSpan{3, 4}},      // 3 fps (333 ms)
             Case{{9000, 20000}, 1000, 10, FrameSpan{9, 10}},   // the end is clamped to the recording
             Case{{10000, 20000}, 1000, 10, std::nullopt},      // starts at the end: refused
             Case{{500, 500}, 100, 10, std::nullopt},           // empty
             Case{{600, 500}, 100, 10, std::nullopt},           // reversed
             Case{{-1, 500}, 100, 10, std::nullopt},            // before the start
             Case{{0, 500}, 0, 10, std::nullopt},               // no period
             Case{{0, std::int64_t{1} << 50}, 125, 7, FrameSpan{0, 7}},  // an open end
         }) {
        EXPECT_EQ(FramesOfRange(c.range, c.period, c.count), c.frames) << c.range.fromMs << ".." << c.range.toMs << " @" << c.period;
    }
    // Marks on frames give their own frames back, exactly.
    for (const std::int32_t period : {40, 125, 333, 1000}) {
        const TimeRange marked = RangeOfFrames(3, 7, period);
        EXPECT_EQ(marked.toMs - marked.fromMs, 5 * period);
        EXPECT_EQ(FramesOfRange(marked, period, 100), (FrameSpan{3, 8})) << period;
    }
}

}  // namespace
}  // namespace glimwell
