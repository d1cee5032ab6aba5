// Frame-rate range and the seeding of the row generator.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/settings_rules.h"

namespace glimwell {
namespace {

// Empty text, "0" and "00" become "1" and anything above 25 becomes "25", while 1, 12 and 25
// stand, so the kept range is 1 to 25 inclusive.
TEST(SettingsRulesTest, FrameRateTextIsKeptWithinRange) {
    // An empty optional means FrameRateCorrection keeps the typed text as it is.
    struct Case { const wchar_t* typed; std::optional<std::wstring> replacement; };
    const Case cases[] = {
        {L"", L"1"}, {L"0", L"1"}, {L"00", L"1"}, {L"99", L"25"}, {L"30", L"25"}, {L"26", L"25"},
        {L"12", std::nullopt}, {L"1", std::nullopt}, {L"25", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameRateCorrection(c.typed), c.replacement) << "typed: " << c.typed;
}

}  // namespace
}  // namespace glimwell
