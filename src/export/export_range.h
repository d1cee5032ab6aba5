// The part of a recording that an export covers. A range is given in recorded time: from
// `fromMs` up to, not including, `toMs`. Frame i is shown from i x period to (i + 1) x period,
// so the range covers the frames shown at any instant in it: the frame shown at `fromMs` first,
// the last one the frame shown just before `toMs`. Marks made on frames (the player's I and O)
// fall on frame boundaries, and the export then lasts exactly `toMs - fromMs`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimwell {

struct TimeRange {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    bool operator==(const TimeRange&) const = default;
};

// A range end beyond any recording: the range runs to the recording's end.
inline constexpr std::int64_t kOpenRangeEndMs = std::int64_t{1} << 50;

// Frames [first, end) of a recording.
struct FrameSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool operator==(const FrameSpan&) const = default;
};

// "HH:MM:SS" with an optional ".m", ".mm" or ".mmm" (a fraction of a second); hours may have
// one or more digits, minutes and seconds two each, below 60. Nothing for anything else.
std::optional<std::int64_t> ParseClockTime(std::wstring_view text);

// "HH:MM:SS", with ".mmm" added when the time is not a whole second.
std::wstring ClockTimeText(std::int64_t ms);

// The frames shown in `range` at `periodMs` (> 0), clamped to a recording of `frameCount`
// frames. Nothing when the range is empty or starts at or after the recording's end.
std::optional<FrameSpan> FramesOfRange(const TimeRange& range, std::int32_t periodMs, std::int64_t frameCount);

// The time range of frames `first` to `last` (inclusive): from where `first` starts to where
// `last` ends.
TimeRange RangeOfFrames(std::int64_t first, std::int64_t last, std::int32_t periodMs);

}  // namespace glimwell
