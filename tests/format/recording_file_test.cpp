// The byte-exact entries of a recording file: entry names, the INI entry and the WAV header.
#include "format/recording_file.h"

#include <gtest/gtest.h>

#include "format/wave_file.h"
#include "platform/byte_io.h"
#include "platform/text_codec.h"

namespace glimwell {
namespace {

// Copies the bytes one for one into a std::string, so GBK output can be compared byte by byte
// against escaped literals.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(RecordingEntriesTest, FileNamesPackToTheStoredNameBytes) {
    // Each wide file name, run through WideToGbk, must equal its stored name constant, so the two
    // spellings cannot drift apart.
    EXPECT_EQ(WideToGbk(kFramesEntryFile), kFramesEntryName);
    // The frames entry name is also pinned to literal bytes, so a change in the codec cannot
    // quietly change the name written into archives.
    EXPECT_EQ(kFramesEntryName, "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp");
    EXPECT_EQ(WideToGbk(kConfigEntryFile), kConfigEntryName);
    EXPECT_EQ(WideToGbk(kMusicEntryFile), kMusicEntryName);
}

TEST(RecordingConfigTest, DefaultsAtEightFramesPerSecond) {
    // FramePeriodMs(8) gives 125 because 1000 / 8 = 125. The expected text fixes the section order
    // and the CRLF line ends, and the last key is written with nothing after its equals sign.
    EXPECT_EQ(AsText(BuildRecordingConfig(FramePeriodMs(8), L"0", L"0", L"")),
              "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n"
              "\xD6\xDC\xC6\xDA=125\r\n"
              "[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\r\n"
              "X=0\r\n"
              "Y=0\r\n"
              "\xC4\xDA\xC8\xDD=\r\n");
}

TEST(RecordingConfigTest, ValuesAreWrittenUnchangedInGbk) {
    // The last value holds a space and an equals sign. The find checks show both are written as
    // given, with no quoting or escaping, and the empty Y value stays empty.
    const std::string text = AsText(BuildRecordingConfig(FramePeriodMs(3), L"12", L"", L"你好 a=b"));
    EXPECT_NE(text.find("\xD6\xDC\xC6\xDA=333\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nX=12\r\nY=\r\n"), std::string::npos);
    EXPECT_NE(text.find("\xC4\xDA\xC8\xDD=\xC4\xE3\xBA\xC3 a=b\r\n"), std::string::npos);
}

TEST(RecordingConfigTest, FramePeriod) {
    // Periods are 1000 / rate, truncated: 1000 / 7 = 142.86 gives 142 and 1000 / 12 = 83.3 gives
    // 83. A rate of 0 gives 1000, the same as a rate of 1.
    const std::pair<int, int> cases[] = {{1, 1000}, {3, 333}, {7, 142}, {8, 125}, {12, 83}, {25, 40}, {0, 1000}};
    for (auto [rate, period] : cases) EXPECT_EQ(FramePeriodMs(rate), period) << rate;
}

TEST(WaveFileTest, HeaderForMonoAndStereo) {
    struct Case {
        std::uint16_t channels;
        std::uint32_t byteRate;
        std::uint16_t blockAlign;
    };
    for (const Case c : {Case{1, 16000, 2}, Case{2, 32000, 4}}) {
        // The header is for 1000 data bytes at 8000 Hz and 16 bits. The byte rate is 8000 ×
        // channels × 2, which is 16000 for mono and 32000 for stereo, and the block align is
        // channels × 2.
        const Bytes header = BuildWaveHeader(WaveFormat{c.channels, 8000, 16}, 1000);
        ASSERT_EQ(header.size(), kWaveHeaderSize);
        EXPECT_EQ(AsText(Bytes(header.begin(), header.begin() + 4)), "RIFF");
        // The RIFF size counts everything after its own 8 bytes: 1000 data bytes plus the
        // remaining 36 header bytes gives 1036.
        EXPECT_EQ(ReadU32At(header, 4), 1036u);
        EXPECT_EQ(AsText(Bytes(header.begin() + 8, header.begin() + 16)), "WAVEfmt ");
        // A 16-byte fmt chunk with format tag 1, which is plain PCM.
        EXPECT_EQ(ReadU32At(header, 16), 16u);
        EXPECT_EQ(ReadU16At(header, 20), 1);
        EXPECT_EQ(ReadU16At(header, 22), c.channels);
        EXPECT_EQ(ReadU32At(header, 24), 8000u);
        EXPECT_EQ(ReadU32At(header, 28), c.byteRate);
        EXPECT_EQ(ReadU16At(header, 32), c.blockAlign);
        EXPECT_EQ(ReadU16At(header, 34), 16);
        EXPECT_EQ(AsText(Bytes(header.begin() + 36, header.begin() + 40)), "data");
        EXPECT_EQ(ReadU32At(header, 40), 1000u);
    }
}

TEST(WaveFileTest, AcceptedFormats) {
    // The format is accepted with one or two channels, 8 or 16 bits, and the listed rates from
    // 8000 to 44100. It is refused at 48000 Hz, with three or zero channels, and at 12 bits.
    EXPECT_TRUE(IsAcceptedWaveFormat(1, 8000, 16));
    EXPECT_TRUE(IsAcceptedWaveFormat(2, 44100, 8));
    EXPECT_TRUE(IsAcceptedWaveFormat(1, 11025, 16));
    EXPECT_TRUE(IsAcceptedWaveFormat(2, 22050, 16));
    EXPECT_FALSE(IsAcceptedWaveFormat(3, 8000, 16));
    EXPECT_FALSE(IsAcceptedWaveFormat(0, 8000, 16));
    EXPECT_FALSE(IsAcceptedWaveFormat(1, 48000, 16));
    EXPECT_FALSE(IsAcceptedWaveFormat(1, 8000, 12));
}

}  // namespace
}  // namespace glimwell
