// Range arithmetic of export: clock texts and frames of a time range.
#include "export/export_range.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace glimwell {

namespace {

// Longest hour field accepted: far beyond any recording, far from overflow.
constexpr std::size_t kMaxHourDigits = 6;

// Only ASCII digits count.
bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// `count` digits at `at`, or nothing.
std::optional<std::int64_t> Digits(std::wstring_view text, std::size_t at, std::size_t count) {
    // A count of 0 is refused, so an empty hour field such as ":00:00" fails. Text too short for
    // the field fails too.
    if (count == 0 || at + count > text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!Digit(text[i])) return std::nullopt;
        // Callers ask for at most 6 digits, so the value stays below 10^6.
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> ParseClockTime(std::wstring_view text) {
    const std::size_t firstColon = text.find(L':');
    // Hours are everything before the first colon. In "1:02:03" the colon is at 1.
    if (firstColon == std::wstring_view::npos || firstColon > kMaxHourDigits) return std::nullopt;
    const auto hours = Digits(text, 0, firstColon);
    // After the hours come two digits, a colon and two digits. "12:34:56" has its colon at 2 and
    // length 8 = 2 + 6.
    if (!hours || text.size() < firstColon + 6 || text[firstColon + 3] != L':') return std::nullopt;
    const auto minutes = Digits(text, firstColon + 1, 2);
    const auto seconds = Digits(text, firstColon + 4, 2);
    if (!minutes || !seconds || *minutes >= 60 || *seconds >= 60) return std::nullopt;
    // For example, "1:02:03" gives (60+2)*60+3 = 3723 s, which is 3,723,000 ms.
    std::int64_t ms = ((*hours * 60 + *minutes) * 60 + *seconds) * 1000;
    const std::size_t rest = firstColon + 6;
    if (rest == text.size()) return ms;
    if (text[rest] != L'.') return std::nullopt;
    // Counts the digits after the dot. A lone trailing dot gives 0 and is refused.
    const std::size_t fraction = text.size() - rest - 1;
    if (fraction < 1 || fraction > 3) return std::nullopt;
    const auto value = Digits(text, rest + 1, fraction);
    if (!value) return std::nullopt;
    std::int64_t scaled = *value;
    // Scales the fraction to milliseconds: ".5" gives 500, ".05" gives 50 and ".123" gives 123.
    for (std::size_t i = fraction; i < 3; ++i) scaled *= 10;
    return ms + scaled;
}

std::wstring ClockTimeText(std::int64_t ms) {
    // Negative times print as zero.
    ms = std::max<std::int64_t>(ms, 0);
    const std::int64_t seconds = ms / 1000;
    wchar_t text[48];
    // 3,723,000 prints as "01:02:03" and 3,723,450 as "01:02:03.450". Past 99 hours the field
    // widens, as in "100:00:00".
    if (ms % 1000 == 0)
        std::swprintf(text, 48, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::swprintf(text, 48, L"%02lld:%02lld:%02lld.%03lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                      static_cast<long long>(ms % 1000));
    return text;
}

std::optional<FrameSpan> FramesOfRange(const TimeRange& range, std::int32_t periodMs, std::int64_t frameCount) {
    // A period above zero also keeps the divisions below from dividing by zero.
    if (periodMs <= 0 || range.fromMs < 0 || range.toMs <= range.fromMs) return std::nullopt;
    // The floor gives the frame shown at fromMs. At period 40, fromMs 100 gives frame 2, shown
    // from 80 to 120.
    const std::int64_t first = range.fromMs / periodMs;
    // Frames that start before `toMs`: the one shown just before it is the last.
    const std::int64_t end = std::min(range.toMs / periodMs + (range.toMs % periodMs != 0 ? 1 : 0), frameCount);
    // Catches a start at or past the end: with 10 frames at period 40, fromMs 400 gives first 10
    // and end 10.
    if (first >= end) return std::nullopt;
    return FrameSpan{first, end};
}

TimeRange RangeOfFrames(std::int64_t first, std::int64_t last, std::int32_t periodMs) {
    // A negative period is taken as 0. For first 2, last 4 and period 40 the result is {80, 200},
    // and FramesOfRange maps that back to {2, 5}.
    const std::int64_t period = std::max<std::int32_t>(periodMs, 0);
    return {first * period, (last + 1) * period};
}

}  // namespace glimwell
