// A recording's sound carried into MP4 and WebM, read back by an independent reader: a recording
// whose picture changes colour at known frames, with tone bursts at the same instants in two
// tracks (a mono microphone that starts late and a stereo computer sound), or in the microphone
// alone, exported whole and as a range. ffprobe finds the sound, ffmpeg decodes it as long as the pictures, and each burst
// begins within a frame period of the picture's change. Needs ffmpeg, so these run natively only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "export/recording_exporter.h"
#include "format/frame_format.h"
#include "format/ogg_opus.h"
#include "recording_fixture.h"
#include "../support/command_output.h"
#include "../support/sound_fixture.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
constexpr int kPeriodMs = 40;
constexpr int kFrames = 75;
constexpr int kWidth = 64, kHeight = 48;
// Frames at which the colour changes; the microphone sounds at the first three, the computer's
// sound at the last.
constexpr int kChanges[] = {10, 30, 55, 65};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The recording: solid screens that change colour at kChanges; the microphone starts 0.1 s in.
// Without the computer's sound, the microphone sounds at the last change too.
struct Recording {
    Bytes microphone;  // the microphone track's entry
    Bytes archive;
};

Recording BuildRecording(bool cutMicrophone, bool systemSound = true) {
    std::vector<RgbImage> screens;
    const std::uint8_t colours[][3] = {{20, 20, 20}, {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 40}};
    int colour = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (colour < 4 && i == kChanges[colour]) ++colour;
        RgbImage screen(kWidth, kHeight);
        for (std::size_t p = 0; p < screen.pixels.size(); p += 3)
            std::copy(colours[colour], colours[colour] + 3, screen.pixels.begin() + static_cast<std::ptrdiff_t>(p));
        screens.push_back(std::move(screen));
    }
    Bytes frames;
    for (const Bytes& f : testing::RecordScreens(screens, {testing::Preset::Png})) {
        frames.insert(frames.end(), f.begin(), f.end());
        frames.insert(frames.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    std::vector<testing::ToneBurst> micBursts;
    for (int i = 0; i < (systemSound ? 3 : 4); ++i) micBursts.push_back({kChanges[i] * kPeriodMs / 1000.0 - 0.1, 0.15});
    Recording recording;
    recording.microphone = testing::EncodeOpusTrack(testing::ToneSamples(3.0, 1, micBursts), 1);
    if (cutMicrophone) recording.microphone.resize(recording.microphone.size() / 2);
    std::vector<testing::SoundEntry> tracks = {{{SoundSource::Microphone, 48000, 1, 4800}, recording.microphone}};
    if (systemSound)
        tracks.push_back({{SoundSource::System, 48000, 2, 0},
                          testing::EncodeOpusTrack(testing::ToneSamples(3.0, 2, {{kChanges[3] * kPeriodMs / 1000.0, 0.15, 600}}), 2)});
    recording.archive = testing::BuildSoundRecording(tracks, {}, frames, kPeriodMs);
    return recording;
}

// The packet of `track` that holds its first burst (0.35 s in): a stored packet, to look for.
Bytes BurstPacket(const Bytes& track) {
    OggOpusReader reader(MemorySupply(track));
    for (int i = 0; i < 17; ++i) reader.Next();
    const auto packet = reader.Next();
    return packet ? Bytes(packet->bytes.begin(), packet->bytes.end()) : Bytes{};
}

bool FileHolds(const fs::path& file, const Bytes& bytes) {
    Bytes whole;
    std::ifstream in(file, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return std::search(whole.begin(), whole.end(), bytes.begin(), bytes.end()) != whole.end();
}

// The times (ms) at which the decoded picture's colour changes: each coded picture as it comes,
// with its time.
std::vector<double> PictureChanges(const fs::path& file) {
    const std::string raw = test::CommandOutput("ffmpeg -v error -i '" + file.string() +
                                                "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    std::istringstream times(test::CommandOutput("ffprobe -v error -select_streams v -show_entries frame=best_effort_timestamp_time "
                                                 "-of csv=p=0 '" + file.string() + "'"));
    const std::size_t size = kWidth * kHeight * 3;
    const std::size_t middle = (kHeight / 2 * kWidth + kWidth / 2) * 3;
    std::vector<double> changes;
    double time = 0;
    for (std::size_t i = 0; times >> time && (i + 1) * size <= raw.size(); ++i) {
        if (i == 0) continue;
        int difference = 0;
        for (int c = 0; c < 3; ++c)
            difference += std::abs(static_cast<unsigned char>(raw[i * size + middle + c]) -
                                   static_cast<unsigned char>(raw[(i - 1) * size + middle + c]));
        if (difference > 60) changes.push_back(time * 1000);
    }
    return changes;
}

// The sound decoded to mono at 48 kHz, from the pictures' start: a track whose first sound comes
// later starts with silence until it. (ffmpeg's resampler could pad it too, but its timing
// follows the blocks' times, which are whole milliseconds, and it shifts the sound by up to 7 ms.)
std::vector<std::int16_t> DecodeSound(const fs::path& file) {
    const std::string first = test::CommandOutput("ffprobe -v error -select_streams a -read_intervals %+#1 -show_entries frame=pts_time "
                                                  "-of csv=p=0 '" + file.string() + "'");
    const double start = first.empty() ? 0.0 : std::max(0.0, std::stod(first));
    const std::string raw = test::CommandOutput("ffmpeg -v error -i '" + file.string() + "' -map 0:a -ac 1 -f s16le -ar 48000 -");
    std::vector<std::int16_t> samples(static_cast<std::size_t>(std::lround(start * 48000)), 0);
    const std::size_t before = samples.size();
    samples.resize(before + raw.size() / 2);
    std::memcpy(samples.data() + before, raw.data(), (samples.size() - before) * 2);
    return samples;
}

// Where bursts begin, in ms: a loud sample after 50 ms of quiet.
std::vector<double> Onsets(const std::vector<std::int16_t>& samples) {
    std::vector<double> onsets;
    std::size_t quiet = 2400;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 3000) {
            if (quiet >= 2400) onsets.push_back(static_cast<double>(i) / 48);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Two tracks are mixed and encoded once; a microphone alone goes into a whole WebM as it is stored
// (its packets found in the file), and is encoded again for a range.
TEST(SoundExportTest, BurstsStartWithThePictureChangesInMp4AndWebm) {
    testing::TempFolder folder("soundexport");
    for (const bool both : {true, false}) {
        const Recording recording = BuildRecording(false, both);
        const fs::path source = folder.Path() / (both ? "both.vx" : "microphone.vx");
        testing::WriteFile(source, recording.archive);
        const Bytes stored = BurstPacket(recording.microphone);
        ASSERT_GT(stored.size(), 20u);
        const std::string channels = both ? "2" : "1";
        struct Case {
            const char* name;
            std::optional<TimeRange> range;
            int frames;
            std::size_t changes;  // picture changes inside the exported part
        };
        for (const char* extension : {".mp4", ".webm"}) {
            for (const Case& c : {Case{"whole", std::nullopt, kFrames, 4}, Case{"range", TimeRange{1000, 2400}, 35, 2}}) {
                SCOPED_TRACE(std::string(both ? "two tracks, " : "microphone, ") + c.name + extension);
                const fs::path target = folder.Path() / (std::string(c.name) + extension);
                const ExportResult result = ExportRecording(source, target, folder.Path(), {false, c.range}, {});
                ASSERT_EQ(result.outcome, ExportOutcome::Done) << Narrow(result.reason);
                EXPECT_EQ(result.frames, static_cast<std::size_t>(c.frames));
                EXPECT_TRUE(result.soundProblem.empty()) << Narrow(result.soundProblem);

                const bool mp4 = std::string(extension) == ".mp4";
                const std::string codec = test::CommandOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
                                                              "-of default=nw=1:nk=1 '" + target.string() + "'");
                EXPECT_EQ(codec, (mp4 ? "aac\n48000\n" : "opus\n48000\n") + channels + "\n");
                EXPECT_EQ(FileHolds(target, stored), !both && !mp4 && !c.range) << "stored packets as they are";
                // As long as the pictures, within a frame period.
                const std::vector<std::int16_t> sound = DecodeSound(target);
                EXPECT_NEAR(static_cast<double>(sound.size()) / 48, c.frames * kPeriodMs, kPeriodMs);

                const std::vector<double> changes = PictureChanges(target);
                const std::vector<double> onsets = Onsets(sound);
                ASSERT_EQ(changes.size(), c.changes);
                ASSERT_EQ(onsets.size(), c.changes);
                for (std::size_t i = 0; i < changes.size(); ++i)
                    EXPECT_NEAR(onsets[i], changes[i], kPeriodMs) << "burst " << i;
            }
        }
    }
}

// A damaged track never stops the picture: the file is finished with the sound before the damage
// (and the other track), as long as the pictures, and the result says why the rest is missing.
TEST(SoundExportTest, ADamagedTrackIsExportedUpToTheDamageAndSaysWhy) {
    testing::TempFolder folder("soundexport");
    const fs::path source = folder.Path() / "cut.vx";
    testing::WriteFile(source, BuildRecording(true).archive);
    for (const char* extension : {".mp4", ".webm"}) {
        SCOPED_TRACE(extension);
        const fs::path target = folder.Path() / (std::string("cut") + extension);
        const ExportResult result = ExportRecording(source, target, folder.Path(), {}, {});
        ASSERT_EQ(result.outcome, ExportOutcome::Done) << Narrow(result.reason);
        EXPECT_EQ(result.frames, static_cast<std::size_t>(kFrames));
        EXPECT_EQ(result.soundProblem, SoundTrackProblemText(SoundTrackProblem::Truncated));
        EXPECT_NE(ExportMessage(result, target).find(result.soundProblem), std::wstring::npos);
        const std::vector<std::int16_t> sound = DecodeSound(target);
        EXPECT_NEAR(static_cast<double>(sound.size()) / 48, kFrames * kPeriodMs, kPeriodMs);
        // The first burst (before the cut) and the computer's sound are there; the microphone's
        // last (after it) is not.
        const std::vector<double> onsets = Onsets(sound);
        ASSERT_GE(onsets.size(), 2u);
        EXPECT_NEAR(onsets.front(), kChanges[0] * kPeriodMs, kPeriodMs);
        EXPECT_NEAR(onsets.back(), kChanges[3] * kPeriodMs, kPeriodMs);
        for (const double onset : onsets) EXPECT_GT(std::fabs(onset - kChanges[2] * kPeriodMs), 2.0 * kPeriodMs);
    }
    // GIF has no sound, and says nothing of it.
    const ExportResult gif = ExportRecording(source, folder.Path() / "cut.gif", folder.Path(), {}, {});
    ASSERT_EQ(gif.outcome, ExportOutcome::Done);
    EXPECT_TRUE(gif.soundProblem.empty());
}
#endif

}  // namespace
}  // namespace glimwell
