// The player's sound on its way to the device: 1x at 48 kHz passes unchanged, spread over the
// device's channels; another rate is resampled smoothly whatever the pieces it comes in; 0.5x and
// 2x change the length and keep the pitch; samples are stored in each device format.
#include "sound/playback_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace glimwell {
namespace {

// Samples are interleaved frame by frame. Channel c is shifted by c radians, so the channels
// differ: frame 0 holds 0 in channel 0 and 0.5·sin(1) ≈ 0.42 in channel 1.
std::vector<float> Tone(double hz, std::size_t frames, int channels, double rate = 48000) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / rate + c)));
    return samples;
}

// Upward zero crossings per second of channel 0.
double Pitch(const std::vector<float>& samples, int channels, double rate) {
    const std::size_t frames = samples.size() / channels;
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        if (samples[(i - 1) * channels] < 0 && samples[i * channels] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    // crossings − 1 whole cycles span last − first frames. For example, 441 crossings spanning
    // 44100 frames at 44100 Hz give 440 Hz. Fewer than two crossings give 0.
    return crossings > 1 ? (crossings - 1) * rate / static_cast<double>(last - first) : 0;
}

// `input` is interleaved over `in` channels and `expected` over `out` channels.
struct SpreadCase {
    int in, out;
    std::vector<float> input, expected;
};

TEST(PlaybackConverterTest, At1xAnd48kHzTheSamplesPassUnchangedOverTheDevicesChannels) {
    // Mono is copied to both channels. Stereo to mono averages each frame: (0.25 − 0.5) / 2 =
    // −0.125 and (1 + 0) / 2 = 0.5. A stereo frame on six channels fills the first two and zeroes
    // the rest.
    const SpreadCase cases[] = {
        {1, 2, {0.25f, -0.5f}, {0.25f, 0.25f, -0.5f, -0.5f}},
        {2, 2, {0.25f, -0.5f, 1, 0}, {0.25f, -0.5f, 1, 0}},
        {2, 1, {0.25f, -0.5f, 1, 0}, {-0.125f, 0.5f}},
        {1, 1, {0.25f, -0.5f}, {0.25f, -0.5f}},
        {2, 6, {0.25f, -0.5f}, {0.25f, -0.5f, 0, 0, 0, 0}},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        PlaybackConverter converter(c.in, 48000, c.out);
        std::vector<float> out;
        // The frame count is the sample count divided by the input's channels.
        converter.Push(c.input.data(), c.input.size() / c.in, out);
        // Expected equals the input exactly, so at 1x and 48 kHz Flush adds nothing beyond what
        // Push held.
        converter.Flush(out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PlaybackConverterTest, ResamplingTo44100IsSmoothAndTheSameInAnyPieces) {
    const std::vector<float> tone = Tone(1000, 48000, 2);
    PlaybackConverter whole(2, 44100, 2);
    std::vector<float> expected;
    whole.Push(tone.data(), 48000, expected);
    whole.Flush(expected);
    // One second at 48 kHz becomes about 44100 frames; 3 frames of slack allow for the ends.
    EXPECT_NEAR(static_cast<double>(expected.size() / 2), 44100, 3);
    // Against the tone itself at the device's rate (the first frame is the first input frame).
    double worst = 0;
    // The last ten frames are not compared. 2e-3 is 0.4% of the tone's 0.5 amplitude.
    for (std::size_t i = 0; i + 10 < expected.size() / 2; ++i)
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs(expected[2 * i + c] - 0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0 + c)));
    EXPECT_LT(worst, 2e-3);

    PlaybackConverter pieces(2, 44100, 2);
    std::vector<float> out;
    // Piece sizes run 1, 8, 57, 400, 775, … and stay between 1 and 1013 frames. The min trims the
    // final piece to the frames that remain.
    for (std::size_t at = 0, piece = 1; at < 48000; at += piece, piece = piece * 7 % 1013 + 1)
        pieces.Push(tone.data() + 2 * at, std::min<std::size_t>(piece, 48000 - at), out);
    pieces.Flush(out);
    // Exact equality means the state carried between Push calls must make every split give
    // bit-identical output.
    EXPECT_EQ(out, expected);
}

TEST(PlaybackConverterTest, HalfAndDoubleSpeedChangeTheLengthAndKeepThePitch) {
    // The tone lasts 2 s and is pushed in 100 packets of 960 frames.
    const std::vector<float> tone = Tone(440, 96000, 1);
    for (const double speed : {0.5, 2.0}) {
        for (const std::uint32_t rate : {48000u, 44100u}) {
            SCOPED_TRACE(testing::Message() << speed << "x at " << rate);
            PlaybackConverter converter(1, rate, 2);
            // The speed is set before anything is pushed.
            converter.Reset(speed);
            std::vector<float> out;
            for (std::size_t at = 0; at < 96000; at += 960) converter.Push(tone.data() + at, 960, out);
            converter.Flush(out);
            const double seconds = static_cast<double>(out.size() / 2) / rate;
            // At 0.5x the output should last 4 s and at 2x 1 s, within 5%.
            EXPECT_NEAR(seconds, 2.0 / speed, 0.05 * 2.0 / speed);
            // Channel 0 of the stereo output is measured at the device's rate. A pitch within 2%
            // of 440 Hz means the length changed but the pitch did not.
            EXPECT_NEAR(Pitch(out, 2, rate), 440, 440 * 0.02);
        }
    }
}

TEST(PlaybackConverterTest, ResetDropsWhatTheLastRunHeld) {
    const std::vector<float> tone = Tone(440, 4800, 1);
    PlaybackConverter converter(1, 44100, 1);
    // The 2x run leaves samples held inside the converter.
    converter.Reset(2.0);
    std::vector<float> out;
    converter.Push(tone.data(), 4800, out);
    // The output is cleared so that only what follows the second Reset is checked.
    converter.Reset(1.0);
    out.clear();
    const float one = 0.75f;
    converter.Push(&one, 1, out);
    converter.Flush(out);
    ASSERT_FALSE(out.empty());
    EXPECT_FLOAT_EQ(out[0], 0.75f);  // the new run's first sample comes first
}

TEST(PlaybackConverterTest, SamplesAreStoredInEachDeviceFormatAndClipped) {
    // −2.0 lies beyond full scale, so clipping is exercised.
    const float in[] = {-2.0f, -1.0f, 0.0f, 0.5f, 1.0f};
    struct Case {
        SampleKind kind;
        int bytes;
        std::vector<std::int64_t> expected;
    };
    // Each format scales by 2^(n−1) − 1, so −1.0 gives −32767 rather than −32768, and −2.0 clips
    // to the same value. 0.5 · 32767 = 16383.5 is stored as 16384.
    const Case cases[] = {
        {SampleKind::Int16, 2, {-32767, -32767, 0, 16384, 32767}},
        {SampleKind::Int24, 3, {-8388607, -8388607, 0, 4194304, 8388607}},
        {SampleKind::Int32, 4, {-2147483647, -2147483647, 0, 1073741824, 2147483647}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(5 * c.bytes);
        StoreSamples(in, 5, c.kind, out.data());
        for (int i = 0; i < 5; ++i) {
            std::int64_t v = 0;
            // Bytes are read as little-endian: the last, highest byte goes in first and each
            // following byte shifts the value up by 8 bits.
            for (int b = c.bytes - 1; b >= 0; --b) v = (v << 8) | out[i * c.bytes + b];
            // Sign extension: two bytes 0xFFFF read as 65535, which is at least 32768, so the
            // value becomes 65535 − 65536 = −1.
            if (v >= (std::int64_t{1} << (8 * c.bytes - 1))) v -= std::int64_t{1} << (8 * c.bytes);
            EXPECT_EQ(v, c.expected[i]) << c.bytes << " bytes, sample " << i;
        }
    }
    std::vector<std::uint8_t> out(sizeof in);
    StoreSamples(in, 5, SampleKind::Float32, out.data());
    EXPECT_EQ(std::memcmp(out.data(), in, sizeof in), 0);  // float as it is, unclipped
}

}  // namespace
}  // namespace glimwell
