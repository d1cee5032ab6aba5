// A recording's sound read back as the player and export read it: tracks made by the recorder's
// encoder from tone bursts at known instants, placed by their start, mixed, read from a seek,
// old recordings' Music WAVs, and damaged tracks.
#include "sound/recording_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "format/ogg_opus.h"
#include "support/sound_fixture.h"

namespace glimwell {
namespace {

using namespace glimwell::testing;

constexpr double kRate = 48000.0;

// `frames` frames of the sound from where it stands, read in pieces of `piece`; fewer where it ends.
std::vector<float> ReadFrames(RecordingSound& sound, std::size_t frames, std::size_t piece = 1237) {
    const auto channels = static_cast<std::size_t>(sound.Channels());
    std::vector<float> out(frames * channels);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t want = std::min(piece, frames - done);
        const std::size_t got = sound.Read(out.data() + done * channels, want);
        done += got;
        if (got < want) break;
    }
    out.resize(done * channels);
    return out;
}

// The first frame at or after `from` where channel `channel` is louder than `level`; -1 if none.
std::int64_t Onset(const std::vector<float>& samples, int channels, int channel, double from, float level = 0.1f) {
    for (auto i = static_cast<std::size_t>(from * kRate); i * channels < samples.size(); ++i)
        if (std::fabs(samples[i * channels + channel]) > level) return static_cast<std::int64_t>(i);
    return -1;
}

// The loudest sample of `channel` between two instants.
float Peak(const std::vector<float>& samples, int channels, int channel, double from, double to) {
    float peak = 0;
    for (auto i = static_cast<std::size_t>(from * kRate); i < static_cast<std::size_t>(to * kRate) && i * channels < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i * channels + channel]));
    return peak;
}

// A 1 kHz tone reaches a tenth of full scale within a few samples of its start; Opus smears an
// onset by a little less than a millisecond. A lost pre-skip alone would be 6.5 ms off.
constexpr std::int64_t kOnsetSlack = 48;

// The microphone, mono, from 0.5 s of the recording, with a burst 0.5 s in (1.0 s recorded) and a
// loud one at 2.0 s; the computer's sound, stereo, from the start, with a burst in the left
// channel at 1.8 s and a loud one in both at 2.0 s.
struct TwoTracks {
    Bytes mic = EncodeOpusTrack(ToneSamples(2.5, 1, {{0.5}, {1.5, 0.2, 700, 0.7f}}), 1);
    Bytes system = EncodeOpusTrack(ToneSamples(3.0, 2, {{1.8, 0.1, 1000, 0.5f, 0}, {2.0, 0.2, 450, 0.7f}}), 2);
    Bytes archiveBytes = BuildSoundRecording({{{SoundSource::Microphone, 48000, 1, 24000}, mic},
                                              {{SoundSource::System, 48000, 2, 0}, system}});
};

TEST(RecordingSoundTest, TracksArePlacedByTheirStartAndMixed) {
    TwoTracks fixture;
    auto sound = RecordingSound::Open(OpenInMemory(fixture.archiveBytes));
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->Has(SoundSource::Microphone));
    EXPECT_TRUE(sound->Has(SoundSource::System));
    ASSERT_EQ(sound->Channels(), 2);
    const std::vector<float> both = ReadFrames(*sound, 4 * 48000);
    // It lasts as its longest track: the system sound's 3 s (the microphone's ends at 3.0 s too).
    EXPECT_EQ(both.size(), std::size_t{3 * 48000 * 2});
    EXPECT_TRUE(sound->Problem().empty());

    // The microphone's first burst at its start plus 0.5 s, in both channels alike.
    const std::int64_t mic = Onset(both, 2, 0, 0.0);
    EXPECT_NEAR(mic, 48000, kOnsetSlack);
    EXPECT_EQ(Onset(both, 2, 1, 0.0), mic);
    // The system sound's left-only burst at 1.8 s, and nothing of it on the right.
    EXPECT_NEAR(Onset(both, 2, 0, 1.75), 1.8 * kRate, kOnsetSlack);
    EXPECT_LT(Peak(both, 2, 1, 1.8, 1.9), 0.01f);

    // The mix is the sum of the tracks read alone, clamped where the loud bursts meet.
    sound->SetIncluded(SoundSource::System, false);
    sound->Seek(0);
    const std::vector<float> micOnly = ReadFrames(*sound, 3 * 48000);
    EXPECT_LT(Peak(micOnly, 2, 0, 1.75, 1.95), 0.01f);  // the left-only burst is gone
    sound->SetIncluded(SoundSource::System, true);
    sound->SetIncluded(SoundSource::Microphone, false);
    sound->Seek(0);
    const std::vector<float> systemOnly = ReadFrames(*sound, 3 * 48000);
    EXPECT_LT(Peak(systemOnly, 2, 0, 0.9, 1.3), 0.01f);  // the microphone's first burst is gone
    ASSERT_EQ(micOnly.size(), both.size());
    ASSERT_EQ(systemOnly.size(), both.size());
    bool clamped = false;
    for (std::size_t i = 0; i < both.size(); ++i) {
        const float sum = micOnly[i] + systemOnly[i];
        clamped = clamped || std::fabs(sum) > 1.0f;
        ASSERT_NEAR(both[i], std::clamp(sum, -1.0f, 1.0f), 1e-6f) << "at sample " << i / 2;
    }
    EXPECT_TRUE(clamped);
}

TEST(RecordingSoundTest, AMonoRecordingMixesToMono) {
    const Bytes track = EncodeOpusTrack(ToneSamples(1.0, 1, {{0.25}}), 1);
    const Bytes bytes = BuildSoundRecording({{{SoundSource::System, 48000, 1, 0}, track}});
    auto sound = RecordingSound::Open(OpenInMemory(bytes));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Channels(), 1);
    EXPECT_FALSE(sound->Has(SoundSource::Microphone));
    const std::vector<float> samples = ReadFrames(*sound, 2 * 48000);
    EXPECT_EQ(samples.size(), std::size_t{48000});
    EXPECT_NEAR(Onset(samples, 1, 0, 0.0), 12000, kOnsetSlack);
}

// After Seek(n), the samples are those a straight read gives at n, wherever n lies: before a
// track starts, inside the pre-skip's reach, on and off packet boundaries, inside bursts (where a
// decoder started without pre-roll is far off), at and after the end.
TEST(RecordingSoundTest, ReadingFromASeekGivesTheStraightReadsSamples) {
    TwoTracks fixture;
    auto sound = RecordingSound::Open(OpenInMemory(fixture.archiveBytes));
    ASSERT_TRUE(sound);
    const std::vector<float> straight = ReadFrames(*sound, 3 * 48000);
    const std::size_t total = straight.size() / 2;
    for (const std::int64_t target : {0, 1, 200, 23999, 24000 + 960, 47000, 48000, 50000, 86411, 95000, 97000, 97250,
                                      140000, 143990, 144000, 200000}) {
        SCOPED_TRACE(target);
        sound->Seek(target);
        const std::vector<float> read = ReadFrames(*sound, 4800, 777);
        const std::size_t expected = target >= static_cast<std::int64_t>(total)
                                         ? 0
                                         : std::min<std::size_t>(4800, total - static_cast<std::size_t>(target));
        ASSERT_EQ(read.size(), expected * 2);
        float worst = 0;
        for (std::size_t i = 0; i < read.size(); ++i)
            worst = std::max(worst, std::fabs(read[i] - straight[static_cast<std::size_t>(target) * 2 + i]));
        // The decoder restarted 80 ms early has converged: what remains is rounding.
        EXPECT_LT(worst, 2e-3f);
    }
}

// An old recording's Music: 8000 samples per second from the first frame, brought to 48 kHz by
// linear interpolation (every sixth output sample is a source sample; between them the line).
TEST(RecordingSoundTest, MusicWavesPlayFromTheFirstFrameAt48Khz) {
    struct Case {
        std::uint16_t bits, channels;
    };
    for (const Case c : {Case{8, 1}, Case{16, 1}, Case{16, 2}, Case{8, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.channels << " channels");
        std::vector<int> stored;
        std::vector<float> expected;  // the source samples as floats
        for (int i = 0; i < 800 * c.channels; ++i) {
            const double v = 0.6 * std::sin(i * 0.05 + (i % c.channels) * 1.3);
            const int q = c.bits == 8 ? static_cast<int>(std::lround(v * 127)) + 128 : static_cast<int>(std::lround(v * 32767));
            stored.push_back(q);
            expected.push_back(c.bits == 8 ? (q - 128) / 128.0f : q / 32768.0f);
        }
        const Bytes bytes = BuildSoundRecording({}, BuildWave({c.channels, 8000, c.bits}, stored));
        auto sound = RecordingSound::Open(OpenInMemory(bytes));
        ASSERT_TRUE(sound);
        EXPECT_TRUE(sound->Has(SoundSource::Microphone));
        ASSERT_EQ(sound->Channels(), c.channels);
        const std::vector<float> out = ReadFrames(*sound, 48000);
        // 800 source samples last 0.1 s; the last one is held to the end.
        ASSERT_EQ(out.size(), std::size_t{4800} * c.channels);
        for (std::size_t k = 0; k + 1 < 800; ++k)
            for (std::size_t ch = 0; ch < c.channels; ++ch) {
                const float a = expected[k * c.channels + ch], b = expected[(k + 1) * c.channels + ch];
                ASSERT_FLOAT_EQ(out[6 * k * c.channels + ch], a) << k;
                ASSERT_NEAR(out[(6 * k + 3) * c.channels + ch], (a + b) / 2, 1e-6f) << k;
            }
        sound->Seek(2000);
        const std::vector<float> after = ReadFrames(*sound, 100);
        ASSERT_EQ(after.size(), std::size_t{100} * c.channels);
        for (std::size_t i = 0; i < after.size(); ++i) ASSERT_FLOAT_EQ(after[i], out[2000 * c.channels + i]);
        // The Music mutes as the microphone does.
        sound->SetIncluded(SoundSource::Microphone, false);
        sound->Seek(0);
        const std::vector<float> muted = ReadFrames(*sound, 4800);
        EXPECT_EQ(Peak(muted, c.channels, 0, 0, 0.1), 0.0f);
    }
}

// A track cut short or broken in its middle: the sound before the damage plays, the track is
// silent after it, the other track plays on, and Problem says why.
TEST(RecordingSoundTest, ADamagedTrackPlaysUpToTheDamage) {
    const Bytes good = EncodeOpusTrack(ToneSamples(4.0, 1, {{0.5}, {3.5}}), 1);
    const Bytes other = EncodeOpusTrack(ToneSamples(4.0, 1, {{3.2, 0.1, 440}}), 1);
    // The pages hold a second each; the damage lies in the third page of sound.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 5 / 8));
    Bytes flipped = good;
    flipped[good.size() * 5 / 8] ^= 0x40;
    struct Case {
        const char* name;
        Bytes track;
        SoundTrackProblem problem;
    };
    for (const Case& c : {Case{"cut", cut, SoundTrackProblem::Truncated}, Case{"flipped", flipped, SoundTrackProblem::Damaged}}) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = BuildSoundRecording({{{SoundSource::Microphone, 48000, 1, 0}, c.track},
                                                 {{SoundSource::System, 48000, 1, 0}, other}});
        auto sound = RecordingSound::Open(OpenInMemory(bytes));
        ASSERT_TRUE(sound);
        const std::vector<float> out = ReadFrames(*sound, 5 * 48000);
        EXPECT_EQ(out.size(), std::size_t{4 * 48000});                       // the other track's length
        EXPECT_NEAR(Onset(out, 1, 0, 0.0), 24000, kOnsetSlack);              // before the damage
        EXPECT_NEAR(Onset(out, 1, 0, 3.0), 3.2 * kRate, kOnsetSlack);        // the other track
        EXPECT_LT(Peak(out, 1, 0, 3.45, 3.75), 0.01f);                       // after the damage
        EXPECT_EQ(sound->Problem(), SoundTrackProblemText(c.problem));
        // A seek before the damage plays again what was there.
        sound->Seek(20000);
        const std::vector<float> again = ReadFrames(*sound, 10000);
        EXPECT_NEAR(Onset(again, 1, 0, 0.0), 4000, kOnsetSlack);
    }
}

// Tracks that cannot be read at all are left out and named; with no other, there is no sound.
TEST(RecordingSoundTest, UnreadableTracksAreLeftOut) {
    const Bytes good = EncodeOpusTrack(ToneSamples(1.0, 1, {{0.5}}), 1);
    const Bytes garbage(3000, 0x5A);
    {
        std::wstring problem;
        const Bytes alone = BuildSoundRecording({{{SoundSource::Microphone, 48000, 1, 0}, garbage}});
        EXPECT_FALSE(RecordingSound::Open(OpenInMemory(alone), &problem));
        EXPECT_EQ(problem, SoundTrackProblemText(SoundTrackProblem::NotOgg));
    }
    {
        std::wstring problem = L"stale";
        const Bytes withGood = BuildSoundRecording({{{SoundSource::Microphone, 48000, 1, 0}, garbage},
                                                    {{SoundSource::System, 48000, 1, 0}, good}});
        auto sound = RecordingSound::Open(OpenInMemory(withGood), &problem);
        ASSERT_TRUE(sound);
        EXPECT_TRUE(problem.empty());
        EXPECT_FALSE(sound->Has(SoundSource::Microphone));
        EXPECT_TRUE(sound->Has(SoundSource::System));
        EXPECT_EQ(sound->Problem(), SoundTrackProblemText(SoundTrackProblem::NotOgg));
        EXPECT_NEAR(Onset(ReadFrames(*sound, 48000), 1, 0, 0.0), 24000, kOnsetSlack);
    }
    {
        // A track described but missing from the archive, and a Music that is no WAV.
        std::wstring problem;
        const Bytes missing = BuildSoundRecording({{{SoundSource::Microphone, 48000, 1, 0}, {}}}, Bytes(100, 1));
        EXPECT_FALSE(RecordingSound::Open(OpenInMemory(missing), &problem));
        EXPECT_FALSE(problem.empty());
    }
    {
        // No sound at all is no problem.
        std::wstring problem = L"stale";
        const Bytes none = BuildSoundRecording({});
        EXPECT_FALSE(RecordingSound::Open(OpenInMemory(none), &problem));
        EXPECT_TRUE(problem.empty());
    }
}

}  // namespace
}  // namespace glimwell
