// The texts of the control window's time line: "00:12:05 / 01:00:00", with hours only when the
// recording lasts an hour or longer, and the speed ("0.25x" .. "4x").
#pragma once

#include <cstdint>
#include <string>

namespace glimwell {

std::wstring PlaybackTimeText(std::int64_t positionMs, std::int64_t totalMs);
std::wstring SpeedText(double speed);

}  // namespace glimwell
