// Device packets to track samples: formats, channel counts and rates as devices run them.
#include "sound/sample_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>

namespace glimwell {
namespace {

// One second of a 440 Hz tone at amplitude 0.5 in the device's format.
Bytes Tone(const DeviceFormat& f) {
    // The buffer holds `rate` frames, which is one second, with `blockAlign` bytes per frame.
    Bytes bytes(static_cast<std::size_t>(f.rate) * f.blockAlign);
    for (std::uint32_t i = 0; i < f.rate; ++i) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * 440 * i / f.rate);
        for (unsigned c = 0; c < f.channels; ++c) {
            // Each sample takes blockAlign / channels bytes. For example, 6 channels with
            // blockAlign 18 give 3 bytes, which is Int24.
            std::uint8_t* p = &bytes[i * f.blockAlign + c * (f.blockAlign / f.channels)];
            if (f.kind == SampleKind::Float32) {
                const float x = static_cast<float>(v);
                std::memcpy(p, &x, 4);
            } else if (f.kind == SampleKind::Int16) {
                // Integer formats scale by their positive full scale; the cast truncates toward
                // zero.
                const std::int16_t x = static_cast<std::int16_t>(v * 32767);
                std::memcpy(p, &x, 2);
            } else if (f.kind == SampleKind::Int24) {
                const std::int32_t x = static_cast<std::int32_t>(v * 8388607);
                // The 24-bit value is stored low byte first. Shifting the signed value keeps the
                // sign bits in the top byte.
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(x >> 8);
                p[2] = static_cast<std::uint8_t>(x >> 16);
            } else {
                const std::int32_t x = static_cast<std::int32_t>(v * 2147483647.0);
                std::memcpy(p, &x, 4);
            }
        }
    }
    return bytes;
}

TEST(SampleConverterTest, EveryFormatBecomesTheSameToneAt48kHz) {
    struct Case {
        DeviceFormat format;
        std::uint16_t trackChannels;
    };
    // Each case gives rate, channels, sample kind and blockAlign, then the track's channel count.
    // Together they cover 2→1, 1→2 and 6→2 channels at 44.1, 96 and 16 kHz.
    const Case cases[] = {
        {{48000, 2, SampleKind::Float32, 8}, 2}, {{48000, 2, SampleKind::Float32, 8}, 1},
        {{44100, 2, SampleKind::Int16, 4}, 1},   {{44100, 1, SampleKind::Int16, 2}, 2},
        {{96000, 6, SampleKind::Int24, 18}, 2},  {{16000, 1, SampleKind::Int32, 4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.rate) + " Hz, " + std::to_string(c.format.channels) + " channels");
        SampleConverter converter(c.format, c.trackChannels);
        const Bytes tone = Tone(c.format);
        std::vector<float> out;
        // In 10 ms packets, as a device delivers them.
        const std::size_t packet = c.format.rate / 100;
        for (std::size_t at = 0; at < c.format.rate; at += packet)
            converter.Convert(tone.data() + at * c.format.blockAlign, packet, out);
        const std::size_t frames = out.size() / c.trackChannels;
        EXPECT_NEAR(static_cast<double>(frames), 48000.0, 4.0);  // the interpolation waits for the next frame
        double worst = 0;
        // Every device channel carries the same sine, so each track channel is compared with it.
        // The last frame is skipped, and 0.01 is 2% of the amplitude.
        for (std::size_t i = 0; i + 1 < frames; ++i)
            for (unsigned ch = 0; ch < c.trackChannels; ++ch)
                worst = std::max(worst, std::abs(out[i * c.trackChannels + ch] - 0.5 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0)));
        EXPECT_LT(worst, 0.01);
    }
}

TEST(SampleConverterTest, ASilentPacketIsSilence) {
    SampleConverter converter({48000, 2, SampleKind::Float32, 8}, 2);
    std::vector<float> out;
    // A null buffer stands for a silent packet: 480 frames times 2 track channels give 960 zero
    // samples.
    converter.Convert(nullptr, 480, out);
    ASSERT_EQ(out.size(), 960u);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace glimwell
