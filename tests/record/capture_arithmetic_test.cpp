// Settings normalisation, row sizes and the row generator.
#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "record/capture_settings.h"
#include "record/row_random.h"

namespace glimwell {
namespace {

// Row steps outside 1..30 become 17 and compression values outside 1..3 become 2; values inside
// the ranges are kept.
TEST(CaptureSettingsTest, OutOfRangeOptionsFallBackToDefaults) {
    struct IntCase { std::int32_t given, stored; };
    for (const auto& c : {IntCase{0, 17}, IntCase{31, 17}, IntCase{-5, 17}, IntCase{1, 1}, IntCase{15, 15},
                          IntCase{30, 30}})
        EXPECT_EQ(NormalizeRowStep(c.given), c.stored) << c.given;
    for (const auto& c : {IntCase{0, 2}, IntCase{4, 2}, IntCase{1, 1}, IntCase{2, 2}, IntCase{3, 3}})
        EXPECT_EQ(static_cast<std::int32_t>(NormalizeCompression(c.given)), c.stored) << c.given;
}

TEST(CaptureSettingsTest, RowAndBlockSizes) {
    // At 32 bits, 1366 * 4 = 5464 bytes, already a multiple of 4.
    EXPECT_EQ(RowBytesFor(1366, 32), 5464);
    EXPECT_EQ(BlockBytesFor(32), 64);
    // A 64-byte block at 32 bits holds 16 pixels, so 1366 pixels give 85 whole blocks.
    EXPECT_EQ(1366 / kBlockPixels, 85);
    EXPECT_EQ(RowBytesFor(1366, 24), 4100);  // 4098 padded to 4
    // 1366 bits round up to 171 bytes, then pad to 172.
    EXPECT_EQ(RowBytesFor(1366, 1), 172);
    // 3 pixels at 4 bits need 2 bytes, padded to one 4-byte word.
    EXPECT_EQ(RowBytesFor(3, 4), 4);
}

TEST(RowRandomTest, SeededSequenceIsFixed) {
    // Seeding fixes the sequence, and seeding again restarts it from its first value.
    SeedRowRandom(kRowRandomSeed);
    const std::int32_t expected[] = {29063, 20835, 4266, 433, 32696, 14652};
    for (std::int32_t value : expected) EXPECT_EQ(NextRowRandom(), value);
    SeedRowRandom(kRowRandomSeed);
    EXPECT_EQ(NextRowRandom(), 29063);
}

}  // namespace
}  // namespace glimwell
