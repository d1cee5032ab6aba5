// The settings entry as playback reads it: tolerant INI parsing over GBK bytes, defaults for
// what is missing, and the number rule.
#include <gtest/gtest.h>

#include "format/recording_file.h"
#include "format/ini_reader.h"
#include "format/playback_settings.h"

namespace glimwell {
namespace {

// The six lines our writer makes (视频设置/周期, 自设信息/X, Y, 内容), GBK.
constexpr const char* kWritten =
    "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=125\r\n[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\r\nX=12\r\nY=-4\r\n"
    "\xC4\xDA\xC8\xDD=\xC4\xE3\xBA\xC3 world\r\n";

// Each case runs one INI text through the full settings reader and the period-only reader. It
// expects the settings that result for a caller screen of 1920 x 1080. Where nothing is read, the
// expected defaults are period 0, X 1930, Y 1090 and empty text.
TEST(PlaybackSettingsTest, ReadsWrittenEntryAndDefaults) {
    struct Case {
        const char* label;
        std::string ini;
        // Holds period, X, Y and text in the order the braced initialisers below list them.
        PlaybackSettings expected;
    };
    const std::vector<Case> cases = {
        {"as written", kWritten, {125, 12, -4, "\xC4\xE3\xBA\xC3 world"}},
        {"empty", "", {0, 1930, 1090, ""}},
        {"no video section", "[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\nX=1\n", {0, 1, 1090, ""}},
        {"spaces, blank lines, LF only, lower-case key",
         "\n  [ \xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3 ]  \n\n \xD6\xDC\xC6\xDA = 40 \n[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\nx = 7\n",
         {40, 7, 1090, ""}},
        {"period not a number", "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=fast\r\n", {0, 1930, 1090, ""}},
        {"first section and key win",
         "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\n\xD6\xDC\xC6\xDA=10\n\xD6\xDC\xC6\xDA=20\n[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\n\xD6\xDC\xC6\xDA=30\n",
         {10, 1930, 1090, ""}},
        {"quoted text", "[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\n\xC4\xDA\xC8\xDD=\" a \"\n", {0, 1930, 1090, " a "}},
        {"key lines without equals sign keep their defaults",
         "[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\nX\nY\n\xC4\xDA\xC8\xDD\nY=3\n", {0, 1930, 3, ""}},
        {"a later section of the same name adds nothing",
         "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\nother=1\n[\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2]\nX=5\n"
         "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\n\xD6\xDC\xC6\xDA=30\n",
         {0, 5, 1090, ""}},
        {"larger than a settings entry can be", std::string(kWritten) + std::string(kMaxSettingsBytes, ' '),
         {0, 1930, 1090, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PlaybackSettings s = ReadPlaybackSettings(c.ini, 1920, 1080);
        EXPECT_EQ(s.framePeriod, c.expected.framePeriod);
        // The period-only reader must agree with the full reader on every case. That includes the
        // oversized entry, where both give the default 0.
        EXPECT_EQ(ReadFramePeriod(c.ini), c.expected.framePeriod);
        EXPECT_EQ(s.overlayX, c.expected.overlayX);
        EXPECT_EQ(s.overlayY, c.expected.overlayY);
        EXPECT_EQ(s.overlayText, c.expected.overlayText);
    }
}

TEST(PlaybackSettingsTest, ReadsWhatTheRecorderWrites) {
    // X is written with a leading space, and the number rule skips it to give 12. The wide text
    // must come back as GBK bytes, the same bytes as the text in kWritten.
    const Bytes ini = BuildRecordingConfig(142, L" 12", L"-4", L"你好 world");
    const PlaybackSettings s = ReadPlaybackSettings(std::string(ini.begin(), ini.end()), 1920, 1080);
    EXPECT_EQ(s.framePeriod, 142);
    EXPECT_EQ(s.overlayX, 12);
    EXPECT_EQ(s.overlayY, -4);
    EXPECT_EQ(s.overlayText, "\xC4\xE3\xBA\xC3 world");
}

// The picture's size for the player and export: the recorded screen when the settings give a
// size the caller can hold, otherwise the caller's own (the records' extent, the display).
TEST(PlaybackSettingsTest, PictureSizeIsTheRecordedScreenElseTheCallersOwn) {
    struct Case {
        const char* label;
        std::optional<RecordedScreen> screen;
        std::uint64_t maxPixels;
        PictureSize expected;
    };
    const PictureSize otherwise{700, 500};
    // maxPixels caps the recorded screen's area. 640 x 480 = 307200 fits under 700 x 500 = 350000.
    // 30000 x 30000 = 900000000 exceeds 3840 x 2160 = 8294400, so that case falls back to the
    // caller's size. UINT64_MAX sets no cap.
    const Case cases[] = {
        {"recorded screen, larger than the records' extent", RecordedScreen{1920, 1080}, UINT64_MAX, {1920, 1080}},
        {"recorded screen, smaller than the display", RecordedScreen{640, 480}, 700 * 500, {640, 480}},
        {"no recorded screen (an older recording)", std::nullopt, UINT64_MAX, otherwise},
        {"a recorded screen beyond what the caller holds", RecordedScreen{30000, 30000}, 3840 * 2160, otherwise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PictureSize size = DrawingPictureSize(c.screen, otherwise, c.maxPixels);
        EXPECT_EQ(size.width, c.expected.width);
        EXPECT_EQ(size.height, c.expected.height);
    }
    const Bytes ini = BuildRecordingConfig(100, L"0", L"0", L"", {}, RecordedScreen{1366, 768});
    // A screen size that BuildRecordingConfig writes must come back through ReadRecordedScreen
    // unchanged. This call uses the cap's default.
    const PictureSize read = DrawingPictureSize(ReadRecordedScreen(std::string(ini.begin(), ini.end())), otherwise);
    EXPECT_EQ(read.width, 1366);
    EXPECT_EQ(read.height, 768);
}

TEST(IniReaderTest, TrailBytesAreNotSyntax) {
    // GBK trail bytes may equal '[' (BF 5B), ']' (81 5D) or a letter (81 61); they neither end a
    // section name nor fold case.
    const IniReader ini("[a\xBF\x5B]\r\nk\x81\x61=v\x81\x5D\r\n[A\xBF\x5B]\r\nother=1\r\n");
    // Matching the whole name and key byte for byte shows that the trail 5B did not close the
    // section early.
    EXPECT_EQ(ini.Value("a\xBF\x5B", "k\x81\x61"), "v\x81\x5D");
    // The second header differs only in ASCII case, so it names the same section. Lookups resolve
    // to the first one.
    EXPECT_EQ(ini.Value("A\xBF\x5B", "K\x81\x61"), "v\x81\x5D");  // ASCII case ignored, first section wins
    // The later same-named section is ignored, so its key is not found.
    EXPECT_FALSE(ini.Value("A\xBF\x5B", "other"));
    // 81 41 and 81 61 differ only in a trail byte. Case folding does not apply to trail bytes, so
    // this key does not match.
    EXPECT_FALSE(ini.Value("a\xBF\x5B", "k\x81\x41"));
}

TEST(IniNumberTest, ReadsLeadingNumber) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"125", 125}, {"  \t-40px", -40}, {"+7", 7}, {"", 0}, {"abc", 0}, {"- 5", 0}, {"12 34", 12},
        {"\xA3\xB1\xA3\xB2\xA3\xB5", 125},  // full-width １２５
        {" \xA3\xB3" "0", 30}, {"-\xA3\xB9", -9},
        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
    };
    // Leading spaces and tabs are skipped, and a sign must directly precede a digit. Reading stops
    // at the first non-digit, and two-byte full-width digits count as digits. Results clamp to the
    // int32 range, so 99999999999 gives INT32_MAX.
    for (const Case& c : cases) EXPECT_EQ(ParseIniNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace glimwell
