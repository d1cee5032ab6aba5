// Time and speed texts of the control window.
#include "play/playback_time.h"

#include <algorithm>
#include <cstdio>

namespace glimwell {

namespace {

std::wstring Clock(std::int64_t ms, bool hours) {
    // Negative positions show as zero; milliseconds are truncated to whole seconds.
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    wchar_t text[32];
    if (hours)
        std::swprintf(text, 32, L"%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::swprintf(text, 32, L"%02lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

// The total decides the format for both halves. For a total of 3,600,000 ms and a position of
// 725,000 ms: 725 s gives 0 h, 12 min, 5 s, so the text is "00:12:05 / 01:00:00".
std::wstring PlaybackTimeText(std::int64_t positionMs, std::int64_t totalMs) {
    const bool hours = totalMs >= 3600 * 1000;
    return Clock(positionMs, hours) + L" / " + Clock(totalMs, hours);
}

// %g drops trailing zeros, so 0.25 gives "0.25x" and 4.0 gives "4x".
std::wstring SpeedText(double speed) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%gx", speed);
    return text;
}

}  // namespace glimwell
