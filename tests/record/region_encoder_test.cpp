// The region encoder's Bitmap mode with pixels whose bytes spell the record trailer and the
// frame delimiter (cursor images drawn with alpha can fill the fourth byte of each pixel): the
// records read back whole and rebuild exactly the pixels.
#include "record/region_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "format/frame_format.h"
#include "platform/byte_io.h"

namespace glimwell {
namespace {

TEST(RegionEncoderTest, BitmapPixelsThatSpellBoundariesStillReadBackRight) {
    constexpr int kWidth = 64, kHeight = 16, kX = 320, kY = 220;
    Bytes pixels(kWidth * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(0x30 + (i * 7) % 0x90);
    std::copy(RegionTrailer.begin(), RegionTrailer.end(), pixels.begin() + (5 * kWidth + 20) * 4);
    std::copy(FrameDelimiter.begin(), FrameDelimiter.end(), pixels.begin() + (11 * kWidth + 40) * 4 + 1);
    const PixelView view{pixels.data(), kWidth * 4, kWidth, kHeight, 32};

    Bytes frame;
    RegionEncoder(CompressionMode::Bitmap, 90).Encode(view, kX, kY, frame);
    EXPECT_EQ(FindBytes(frame, FrameDelimiter), frame.size());
    const std::vector<DecodedRecord> records = ReadFrameRecords(frame);
    EXPECT_GT(records.size(), 1u);

    // Each record's BMP painted at its place gives back every pixel exactly once.
    Bytes rebuilt(pixels.size(), 0);
    std::vector<int> painted(kWidth * kHeight, 0);
    for (const DecodedRecord& r : records) {
        ASSERT_FALSE(PayloadCollides(r.payload));
        ASSERT_GE(r.payload.size(), 54u);
        const auto w = static_cast<int>(*ReadU32At(r.payload, 18));
        const auto h = static_cast<int>(*ReadU32At(r.payload, 22));
        ASSERT_EQ(r.payload.size(), 54u + static_cast<std::size_t>(w) * h * 4);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const int x = r.x - kX + col, y = r.y - kY + (h - 1 - row);  // stored bottom row first
                ASSERT_TRUE(x >= 0 && y >= 0 && x < kWidth && y < kHeight);
                std::copy_n(r.payload.data() + 54 + (row * w + col) * 4, 4, rebuilt.begin() + (y * kWidth + x) * 4);
                ++painted[y * kWidth + x];
            }
    }
    EXPECT_EQ(rebuilt, pixels);
    EXPECT_TRUE(std::all_of(painted.begin(), painted.end(), [](int n) { return n == 1; }));
}

}  // namespace
}  // namespace glimwell
