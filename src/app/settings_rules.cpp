// Frame-rate text correction.
#include "app/settings_rules.h"

#include "platform/leading_integer.h"

namespace glimwell {

// A text read as 30 yields "25", one read as 0 yields "1"; 8 yields none and the text stays.
std::optional<std::wstring> FrameRateCorrection(std::wstring_view text) {
    const int value = LeadingInteger(text);
    if (value < kMinimumFrameRate) return std::wstring(L"1");
    if (value > kMaximumFrameRate) return std::wstring(L"25");
    return std::nullopt;
}

}  // namespace glimwell
