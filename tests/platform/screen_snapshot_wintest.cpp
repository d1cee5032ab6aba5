// The snapshot is a complete 24-bit BMP file of the primary screen and shows what the screen shows.
#include "platform/screen_snapshot_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "platform/byte_io.h"
#include "support/screen_fixture_win.h"

namespace glimwell {
namespace {

constexpr COLORREF kColour = RGB(200, 40, 90);

TEST(ScreenSnapshotTest, FullScreenBmpFileWithTheScreenContent) {
    // Picture takes 0xRRGGBB, while a COLORREF keeps red in its low byte, so the channels are
    // repacked one by one.
    testing_support::Picture fill(50, 40, (GetRValue(kColour) << 16) | (GetGValue(kColour) << 8) | GetBValue(kColour));
    // Holding the window in an optional lets reset() destroy it right after the grab, before any
    // assertion can leave the test early.
    std::optional<testing_support::PictureWindow> window(std::in_place, 300, 200, fill);

    const Bytes bmp = TakeScreenSnapshot();
    window.reset();
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Each 24-bit row is padded to a multiple of four bytes. For example, a width of 1366 gives
    // 4098 bytes, and (4098 + 3) & ~3 rounds that to 4100.
    const std::uint32_t stride = (width * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header plus the 40-byte info header, with no palette
    // between them and the pixels.
    ASSERT_EQ(bmp.size(), 54u + stride * height);
    if (width == 1920 && height == 1080) {
        // 1920 × 3 = 5760 is already a multiple of four, so the size is 54 + 5760 × 1080 =
        // 6220854.
        EXPECT_EQ(bmp.size(), 6220854u);
    }
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(ReadU32At(bmp, 2), bmp.size());
    EXPECT_EQ(ReadU32At(bmp, 6), 0u);
    EXPECT_EQ(ReadU32At(bmp, 10), 54u);
    EXPECT_EQ(ReadU32At(bmp, 14), 40u);
    EXPECT_EQ(ReadU32At(bmp, 18), static_cast<std::uint32_t>(width));
    // A positive height means the rows are stored bottom-up, which the pixel lambda relies on.
    EXPECT_EQ(ReadU32At(bmp, 22), static_cast<std::uint32_t>(height));
    EXPECT_EQ(ReadU16At(bmp, 26), 1);
    EXPECT_EQ(ReadU16At(bmp, 28), 24);
    EXPECT_EQ(ReadU32At(bmp, 30), 0u);
    // Bytes 38 to 53 hold the resolutions and the colour counts, and all must be zero. The image
    // size at offset 34 is not checked.
    for (std::size_t i = 38; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << i;

    // Rows are bottom-up, pixels blue, green, red.
    auto pixel = [&](int x, int y) {
        const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride + x * 3;
        return RGB(bmp[at + 2], bmp[at + 1], bmp[at]);
    };
    // The window is 50 × 40 at (300, 200), so (349, 239) is its last pixel and (351, 241) lies
    // just outside it.
    EXPECT_EQ(pixel(300, 200), kColour);
    EXPECT_EQ(pixel(349, 239), kColour);
    EXPECT_NE(pixel(351, 241), kColour);
}

}  // namespace
}  // namespace glimwell
