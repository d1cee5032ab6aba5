// Proves the test bench: a window painted with a known pattern is read back from the
// desktop DC with the same pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/screen_fixture_win.h"

namespace glimwell {
namespace {

using testing_support::GrabScreenDirectly;
using testing_support::Picture;
using testing_support::PictureWindow;

TEST(ScreenReadbackTest, DesktopBitBltSeesPaintedWindow) {
    constexpr int kSize = 64;
    Picture pattern(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            pattern.At(x, y) = static_cast<std::uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 4));
    PictureWindow window(100, 120, pattern);
    const Picture screen = GrabScreenDirectly(kSize, kSize, 100, 120);
    int mismatches = 0;
    for (std::size_t i = 0; i < pattern.pixels.size(); ++i) mismatches += screen.pixels[i] != pattern.pixels[i];
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace glimwell
