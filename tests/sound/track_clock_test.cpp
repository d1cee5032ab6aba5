// The clock rule on a fake clock: packets stamped with their capture instants, from devices
// whose own clocks run fast or slow, arriving late, lost, repeated, or not at all for a while,
// through pauses; the sound must stay within one frame period of the picture everywhere.
#include "sound/track_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace glimwell {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;  // QPC's usual frequency
constexpr std::int64_t kRate = 48000;

// Records what reaches the track: silence runs and the sample values, which the tests make the
// capture instant in seconds of each sample (so a sample says where it belongs).
struct CheckingSink : TrackSink {
    std::function<double(double)> expectedFrame;  // capture instant -> track frame it belongs at
    std::int64_t position = 0;
    std::int64_t silence = 0;
    double worst = 0;  // largest distance from its place, in frames
    void Silence(std::int64_t frames) override {
        position += frames;
        silence += frames;
    }
    void Samples(std::span<const float> s) override {
        if (expectedFrame && !s.empty()) {
            // First and last sample of each block: their places are what the rule decides.
            worst = std::max(worst, std::abs(expectedFrame(s.front()) - static_cast<double>(position)));
            worst = std::max(worst, std::abs(expectedFrame(s.back()) - static_cast<double>(position + s.size() - 1)));
        }
        position += static_cast<std::int64_t>(s.size());
    }
};

std::int64_t Ticks(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * kTicksPerSecond)); }

TEST(TrackClockTest, GapsAreSilenceOverlapsAreDroppedPausesAreCut) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, int>> packets;  // capture instant (s), frames
        std::int64_t written;
        std::int64_t silence;
    };
    // One run from 0 s; a pause from 1 s to 2 s joins at frame 48000.
    const Case cases[] = {
        {"in order", {{0.0, 480}, {0.01, 480}}, 960, 0},
        {"lost packet", {{0.0, 480}, {0.02, 480}}, 1440, 480},
        {"late start", {{0.5, 480}}, 24480, 24000},
        {"repeated packet", {{0.0, 480}, {0.0, 480}, {0.01, 480}}, 960, 0},
        {"jitter within tolerance", {{0.0, 480}, {0.0102, 480}}, 960, 0},
        {"captured while paused", {{0.0, 480}, {1.5, 480}}, 480, 0},
        {"straddling the pause", {{0.995, 480}}, 48000, 47760},
        {"after resume", {{2.0, 480}}, 48480, 48000},
    };
    for (const Case& c : cases) {
        TrackClock clock(kTicksPerSecond, 1);
        clock.BeginRun(Ticks(0), 0);
        clock.EndRun(Ticks(1.0), 48000);
        clock.BeginRun(Ticks(2.0), 48000);
        CheckingSink sink;
        for (auto [at, frames] : c.packets) {
            const std::vector<float> samples(static_cast<std::size_t>(frames), 0.5f);
            clock.Place(Ticks(at), samples, sink);
        }
        EXPECT_EQ(clock.Written(), c.written) << c.name;
        EXPECT_EQ(sink.position, c.written) << c.name;
        EXPECT_EQ(sink.silence, c.silence) << c.name;
    }
}

// An hour of a device delivering 10 ms packets, with the given faults, through three pauses, as
// the recorder drives the clock: each run begins at the picture's frame count (less half a
// period, the picture showing each period's screen from its end), and a pause cuts at the
// picture's last frame.
struct HourCase {
    const char* name;
    double clockError;   // +0.001: the device's clock runs 0.1 % fast
    int loseEvery;       // every n-th packet lost (0: none)
    int repeatEvery;     // every n-th packet delivered twice
    int lateEvery;       // every n-th packet arrives 300 ms late (after events that follow it)
    bool vanishes;       // the device is gone from 20:00 to 25:00
};

class TrackClockHourTest : public ::testing::TestWithParam<HourCase> {};

TEST_P(TrackClockHourTest, SoundStaysWithinOneFramePeriodOfThePicture) {
    const HourCase& c = GetParam();
    constexpr std::int64_t kPeriodMs = 40;  // 25 frames per second: the shortest period
    constexpr double kPeriod = kPeriodMs / 1000.0;
    constexpr double kEnd = 3600.0 + 3 * 60.0;
    // Real-time runs between pauses: (start, pause) in seconds.
    const std::vector<std::pair<double, double>> runs = {
        {0.0, 900.37}, {960.0, 1800.81}, {1845.5, 2700.05}, {2790.0, kEnd}};

    // The picture's frame count at each run's start, as the recording controller counts it.
    std::vector<std::int64_t> framesBefore;
    std::int64_t frames = 0;
    for (auto [start, end] : runs) {
        framesBefore.push_back(frames);
        frames += static_cast<std::int64_t>((end - start) / kPeriod);
    }
    const std::int64_t half = kRate * kPeriodMs / 2000;
    const auto trackFrame = [&](std::int64_t pictureFrames) { return pictureFrames * kPeriodMs * kRate / 1000 - half; };

    CheckingSink sink;
    sink.expectedFrame = [&](double t) {
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (t >= runs[i].first && t <= runs[i].second + 1)
                return static_cast<double>(trackFrame(framesBefore[i])) + (t - runs[i].first) * kRate;
        return -1e12;  // captured while paused: must never reach the track
    };

    // Events in the order they reach the clock: packets when delivered, run changes when made.
    struct Event {
        double when;
        enum { Begin, End, Packet } kind;
        double at;            // the run change's instant, or the packet's capture instant
        std::int64_t frame;   // the run change's track frame
    };
    std::vector<Event> events;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        events.push_back({runs[i].first, Event::Begin, runs[i].first, trackFrame(framesBefore[i])});
        const std::int64_t cut = i + 1 < runs.size() ? trackFrame(framesBefore[i + 1]) : trackFrame(frames);
        events.push_back({runs[i].second, Event::End, runs[i].second, cut});
    }
    // The device delivers 480 of its own frames per packet; by the true clock a packet lasts
    // 10 ms / (1 + error).
    const double packetSeconds = 0.010 / (1.0 + c.clockError);
    int n = 0;
    for (double t = 0; t < kEnd; t += packetSeconds, ++n) {
        if (c.vanishes && t >= 1200 && t < 1500) continue;
        if (c.loseEvery && n % c.loseEvery == 0) continue;
        double arrival = t + packetSeconds;
        if (c.lateEvery && n % c.lateEvery == 0) arrival += 0.3;
        events.push_back({arrival, Event::Packet, t, 0});
        if (c.repeatEvery && n % c.repeatEvery == 0) events.push_back({arrival + 0.001, Event::Packet, t, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.when < b.when; });

    TrackClock clock(kTicksPerSecond, 1);
    float samples[480];
    for (const Event& e : events) {
        if (e.kind == Event::Begin) {
            clock.BeginRun(Ticks(e.at), e.frame);
        } else if (e.kind == Event::End) {
            clock.EndRun(Ticks(e.at), e.frame);
        } else {
            for (int j = 0; j < 480; ++j) samples[j] = static_cast<float>(e.at + j * packetSeconds / 480);
            clock.Place(Ticks(e.at), samples, sink);
        }
    }
    const std::int64_t end = trackFrame(frames);
    clock.FillTo(end, sink);

    const double periodFrames = kRate * kPeriod;
    std::printf("[ drift ] %s: worst distance from the picture %.2f ms\n", c.name, sink.worst * 1000.0 / kRate);
    EXPECT_LT(sink.worst, periodFrames) << c.name;
    // The track ends with the picture (the encoder's last page trims what lies beyond).
    EXPECT_GE(sink.position, end);
    EXPECT_LT(sink.position, end + periodFrames);
}

INSTANTIATE_TEST_SUITE_P(
    SimulatedHour, TrackClockHourTest,
    ::testing::Values(HourCase{"fast, lost, repeated, late, vanishing", +0.001, 97, 89, 83, true},
                      HourCase{"slow, lost, repeated, late, vanishing", -0.001, 101, 79, 71, true}),
    [](const ::testing::TestParamInfo<HourCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace glimwell
