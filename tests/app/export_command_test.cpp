// The export command line: what starts an export, what is refused with the usage line.
#include <gtest/gtest.h>

#include "app/export_command.h"

namespace glimwell {
namespace {

// Each case says whether an export was requested, whether a command came back, and whether that
// command is lossless.
TEST(ExportCommandTest, ParsesOrRefusesWithUsage) {
    struct Case {
        std::vector<std::wstring> arguments;
        bool requested;
        bool valid;
        bool lossless;
    };
    // --lossless is accepted before or after the paths, and only with a .webm target in any letter
    // case. GIF and MP4 with --lossless, an .avi target, a missing target and a second target are
    // all requested but refused.
    const Case cases[] = {
        {{}, false, false, false},
        {{L"other"}, false, false, false},
        {{L"--export", L"in.vx", L"out.webm"}, true, true, false},
        {{L"--export", L"in.vx", L"out.WEBM", L"--lossless"}, true, true, true},
        {{L"--export", L"--lossless", L"C:\\录像\\in.vx", L"out.webm"}, true, true, true},
        {{L"--export", L"in.vx", L"out.gif"}, true, true, false},
        {{L"--export", L"in.vx", L"out.gif", L"--lossless"}, true, false, false},
        {{L"--export", L"in.vx", L"out.mp4"}, true, true, false},
        {{L"--export", L"in.vx", L"out.MP4", L"--lossless"}, true, false, false},
        {{L"--export", L"in.vx", L"out.avi"}, true, false, false},
        {{L"--export", L"in.vx"}, true, false, false},
        {{L"--export", L"in.vx", L"a.gif", L"b.gif"}, true, false, false},
    };
    for (const Case& c : cases) {
        const ParsedExportCommand parsed = ParseExportCommand(c.arguments);
        // The label gives only the argument count, enough to tell the failing case apart.
        const std::string label = c.arguments.empty() ? "(none)" : std::to_string(c.arguments.size()) + " arguments";
        EXPECT_EQ(parsed.requested, c.requested) << label;
        EXPECT_EQ(parsed.command.has_value(), c.valid) << label;
        // Every refusal of a requested export carries the usage line.
        if (c.requested && !c.valid) {
            EXPECT_NE(parsed.error.find(L"用法"), std::wstring::npos) << label;
        }
        if (parsed.command) {
            EXPECT_EQ(parsed.command->lossless, c.lossless) << label;
        }
    }
    // The usage line names every format, and a lossless MP4 is refused with its reason.
    const auto mp4Lossless = ParseExportCommand({L"--export", L"in.vx", L"out.mp4", L"--lossless"});
    // The refusal of a lossless MP4 gives its reason and the usage line together.
    EXPECT_NE(mp4Lossless.error.find(L"--lossless 只适用于 WebM"), std::wstring::npos);
    EXPECT_NE(mp4Lossless.error.find(L"输出.mp4|输出.webm|输出.gif"), std::wstring::npos);
    // A range: both ends, either alone, or refused when malformed, repeated or reversed.
    struct RangeCase {
        std::vector<std::wstring> extra;
        bool valid;
        std::optional<TimeRange> range;
    };
    // The end a range takes when only --from is given, as the third range case expects.
    constexpr std::int64_t open = std::int64_t{1} << 50;
    // Times are read as milliseconds: 00:00:12 gives 12000, and 00:03:40.5 gives (3 * 60 + 40.5) *
    // 1000 = 220500. --to alone starts at 0. Equal or reversed ends, a bare "5", --from with no
    // value, and a repeated --to are refused.
    for (const RangeCase& c : {RangeCase{{L"--from", L"00:00:12", L"--to", L"00:03:40.5"}, true, TimeRange{12000, 220500}},
                               RangeCase{{L"--to", L"00:00:02"}, true, TimeRange{0, 2000}},
                               RangeCase{{L"--from", L"00:01:00"}, true, TimeRange{60000, open}},
                               RangeCase{{L"--from", L"00:00:05", L"--to", L"00:00:05"}, false, {}},
                               RangeCase{{L"--from", L"00:00:06", L"--to", L"00:00:05"}, false, {}},
                               RangeCase{{L"--from", L"5"}, false, {}},
                               RangeCase{{L"--from"}, false, {}},
                               RangeCase{{L"--to", L"00:00:01", L"--to", L"00:00:02"}, false, {}}}) {
        // The range arguments follow an otherwise valid MP4 export, so any refusal comes from the
        // range alone.
        std::vector<std::wstring> arguments{L"--export", L"in.vx", L"out.mp4"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const ParsedExportCommand parsed = ParseExportCommand(arguments);
        // ASSERT ends the test on a mismatch, since the checks below read the command only when
        // one exists.
        ASSERT_EQ(parsed.command.has_value(), c.valid) << c.extra.size();
        if (parsed.command) {
            EXPECT_EQ(parsed.command->range, c.range);
            // The range arguments are not taken for paths: the target stays out.mp4.
            EXPECT_EQ(parsed.command->target, L"out.mp4");
        } else {
            EXPECT_NE(parsed.error.find(L"用法"), std::wstring::npos);
        }
    }
    // With --lossless ahead of the paths, source and target are still the two remaining arguments
    // in order. The non-ASCII path is kept as given.
    const auto parsed = ParseExportCommand({L"--export", L"--lossless", L"C:\\录像\\in.vx", L"out.webm"});
    EXPECT_EQ(parsed.command->source, L"C:\\录像\\in.vx");
    EXPECT_EQ(parsed.command->target, L"out.webm");
}

}  // namespace
}  // namespace glimwell
