// The sound tracks' description in the settings entry: written, read back, and refused when
// it is not one of ours.
#include "format/sound_tracks.h"

#include <gtest/gtest.h>

#include "format/recording_file.h"
#include "platform/text_codec.h"

namespace glimwell {
namespace {

// Each byte constant used when parsing is checked against the GBK encoding of its wide spelling,
// so the parser matches what the writer produces.
TEST(SoundTracksTest, EntryNamesAndSectionsKeepTheirBytes) {
    EXPECT_EQ(WideToGbk(kMicrophoneEntryFile), kMicrophoneEntryName);
    EXPECT_EQ(WideToGbk(kSystemSoundEntryFile), kSystemSoundEntryName);
    EXPECT_EQ(kSoundSectionPrefix, WideToGbk(L"声音"));
    EXPECT_EQ(kSoundSourceKey, WideToGbk(L"来源"));
    EXPECT_EQ(kSoundFormatKey, WideToGbk(L"格式"));
    EXPECT_EQ(kSoundRateKey, WideToGbk(L"采样率"));
    EXPECT_EQ(kSoundChannelsKey, WideToGbk(L"声道"));
    EXPECT_EQ(kSoundStartKey, WideToGbk(L"起点"));
    EXPECT_EQ(kMicrophoneValue, WideToGbk(L"麦克风"));
    EXPECT_EQ(kSystemSoundValue, WideToGbk(L"电脑声音"));
}

TEST(SoundTracksTest, ConfigWithTracksRoundTripsAndKeepsTheSixLinesFirst) {
    // A mono microphone track starting at 0 and a stereo system track starting at 960, both at
    // 48000 Hz.
    const SoundTrack tracks[] = {{SoundSource::Microphone, 48000, 1, 0}, {SoundSource::System, 48000, 2, 960}};
    const Bytes config = BuildRecordingConfig(125, L"0", L"0", L"", tracks);
    const std::string text(config.begin(), config.end());
    const Bytes plain = BuildRecordingConfig(125, L"0", L"0", L"");
    // Adding tracks only appends sections. The config built without tracks must be an exact
    // prefix, so a reader of the first six lines sees them unchanged.
    EXPECT_EQ(text.substr(0, plain.size()), std::string(plain.begin(), plain.end()));
    // The second track is written as a section numbered 2, with source, the Opus format, rate,
    // channels and start in that key order.
    EXPECT_NE(text.find(WideToGbk(L"[声音2]\r\n来源=电脑声音\r\n格式=Opus\r\n采样率=48000\r\n声道=2\r\n起点=960\r\n")),
              std::string::npos);
    // Reading back gives the same tracks in the same order, and a config with no sound sections
    // gives none.
    EXPECT_EQ(ReadSoundTracks(text), std::vector<SoundTrack>(std::begin(tracks), std::end(tracks)));
    EXPECT_TRUE(ReadSoundTracks(std::string(plain.begin(), plain.end())).empty());
}

TEST(SoundTracksTest, SectionsThatAreNotOursAreLeftOut) {
    const std::string m(kMicrophoneValue), s(kSystemSoundValue);
    // Builds one numbered sound section from raw values, so each case can break exactly one field.
    const auto section = [](const char* number, const std::string& source, const char* format, const char* rate,
                            const char* channels, const char* start) {
        return WideToGbk(L"[声音") + number + "]\r\n" + WideToGbk(L"来源=") + source + "\r\n" + WideToGbk(L"格式=") +
               format + "\r\n" + WideToGbk(L"采样率=") + rate + "\r\n" + WideToGbk(L"声道=") + channels + "\r\n" +
               WideToGbk(L"起点=") + start + "\r\n";
    };
    struct Case {
        const char* name;
        std::string ini;
        std::size_t tracks;
    };
    // The single-section cases bound the values. A rate must lie from 8000 to 192000, and three
    // channels are refused. The start limit 4147200000 is 48000 × 86400, one day of samples at
    // 48000 Hz. A negative start, a number too large for 64 bits, and digits followed by letters
    // are all refused.
    const Case cases[] = {
        {"ours", section("1", m, "Opus", "48000", "1", "0"), 1},
        {"unknown source", section("1", "x", "Opus", "48000", "1", "0"), 0},
        {"unknown format", section("1", m, "Vorbis", "48000", "1", "0"), 0},
        {"rate too low", section("1", m, "Opus", "7999", "1", "0"), 0},
        {"rate too high", section("1", m, "Opus", "192001", "1", "0"), 0},
        {"three channels", section("1", m, "Opus", "48000", "3", "0"), 0},
        {"negative start", section("1", m, "Opus", "48000", "1", "-5"), 0},
        {"start beyond a day", section("1", m, "Opus", "48000", "1", "4147200001"), 0},
        {"huge number", section("1", m, "Opus", "48000", "1", "99999999999999999999999"), 0},
        {"not a number", section("1", m, "Opus", "48k", "1", "0"), 0},
        {"same source twice", section("1", m, "Opus", "48000", "1", "0") + section("2", m, "Opus", "48000", "2", "0"), 1},
        {"numbering gap", section("1", m, "Opus", "48000", "1", "0") + section("3", s, "Opus", "48000", "2", "0"), 1},
        {"bad then good", section("1", m, "Opus", "1", "1", "0") + section("2", s, "Opus", "48000", "2", "0"), 1},
    };
    // The two-section cases show three rules. A repeated source keeps only the first section. A
    // gap in the numbering ends reading, so section 3 after section 1 is never taken. A refused
    // section does not stop the next number from being read.
    for (const Case& c : cases) EXPECT_EQ(ReadSoundTracks(c.ini).size(), c.tracks) << c.name;
}

}  // namespace
}  // namespace glimwell
