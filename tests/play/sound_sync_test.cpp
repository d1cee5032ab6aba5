// SoundSync with the pacer, driven by a fake sound device whose clock runs 0.1 % slow and which
// is heard 60 ms after each start: at every speed the sound is stretched to, the frame shown is
// the last one at or before the sound heard, through a pause and a seek; at 4x, where the sound
// is muted, the wall clock paces the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "play/playback_clock.h"
#include "play/sound_sync.h"

namespace glimwell {
namespace {

constexpr double kPeriodMs = 40;
constexpr std::int64_t kFrames = 2000;
constexpr double kDeviceRate = 0.999;   // device ms per wall ms
constexpr double kDeviceLatencyMs = 60;  // from a start to the first sound heard

// A player's ticks over a fake device; each tick reports the device and applies due frames.
struct Rig {
    SoundSync sync;
    PlaybackPacer pacer;
    double speed = 1;
    bool audible = false;
    double segmentStartMs = 0;      // the last Start
    double segmentRecordedMs = 0;   // where it started in the recording
    std::int64_t shown = -1;

    void Start(double nowMs, double recordedMs) {
        segmentStartMs = nowMs;
        segmentRecordedMs = recordedMs;
        sync.Start(nowMs, recordedMs, speed, true);
        pacer.Start(nowMs, static_cast<std::int64_t>(recordedMs / kPeriodMs), kFrames, kPeriodMs, speed);
    }
    double Played(double nowMs) const { return std::max(0.0, (nowMs - segmentStartMs - kDeviceLatencyMs) * kDeviceRate); }
    // What the listener hears at `nowMs`, in recorded time; muted sound follows the wall clock.
    double Heard(double nowMs) const {
        return audible ? segmentRecordedMs + Played(nowMs) * speed : segmentRecordedMs + (nowMs - segmentStartMs) * speed;
    }
    void Tick(double nowMs) {
        sync.OnSoundPosition(nowMs, Played(nowMs));
        pacer.Follow(nowMs, sync.Position(nowMs));
        pacer.Advance(nowMs, [&](std::int64_t frame) {
            shown = frame;
            return true;
        });
    }
};

struct SpeedCase {
    double speed;
    bool audible;
};

class SoundSyncTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SoundSyncTest, PictureFollowsTheSoundThroughPauseAndSeek) {
    Rig rig;
    rig.speed = GetParam().speed;
    rig.audible = GetParam().audible;
    EXPECT_EQ(SoundAudibleAt(rig.speed), rig.audible);
    const auto expectInStep = [&](double from, double to) {
        for (double t = from; t < to; t += 10) {
            rig.Tick(t);
            SCOPED_TRACE(t);
            const auto heardFrame = static_cast<std::int64_t>(std::floor(rig.Heard(t) / kPeriodMs + 1e-9));
            // Until the sound is heard the picture holds the frame it started with.
            EXPECT_EQ(rig.shown, std::max(heardFrame, static_cast<std::int64_t>(rig.segmentRecordedMs / kPeriodMs)));
            ASSERT_EQ(rig.sync.SoundDriven(t), rig.audible && t - rig.segmentStartMs > kDeviceLatencyMs);
        }
    };
    rig.Start(0, 0);
    expectInStep(0, 3000);

    // Pause: the place stands still at the sample last heard (the player reads the device's
    // position as it stops it); Play resumes with the sound at that sample.
    rig.sync.OnSoundPosition(3000, rig.Played(3000));
    rig.sync.Pause(3000);
    const double pausedAt = rig.sync.Position(3000);
    EXPECT_DOUBLE_EQ(pausedAt, rig.sync.Position(3900));
    EXPECT_NEAR(pausedAt, rig.Heard(3000), 1e-6);
    rig.Start(4000, pausedAt);
    expectInStep(4000, 6000);

    // A seek to frame 1200: that frame shows at once and stays until its sound is heard.
    rig.Start(6000, 1200 * kPeriodMs);
    rig.Tick(6000);
    EXPECT_EQ(rig.shown, 1200);
    expectInStep(6010, 8000);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SoundSyncTest,
                         ::testing::Values(SpeedCase{0.5, true}, SpeedCase{1, true}, SpeedCase{2, true}, SpeedCase{4, false},
                                           SpeedCase{0.25, false}),
                         [](const auto& info) { return "x" + std::to_string(static_cast<int>(info.param.speed * 100)); });

// Without the sound's position the wall clock takes over: a start the device never answers
// (after the grace), a device that stops reporting (after the stall time), a track that ends.
TEST(SoundSyncFallbackTest, WallClockRunsWhereTheSoundDoesNot) {
    SoundSync sync;
    sync.Start(0, 1000, 1, true);
    EXPECT_DOUBLE_EQ(sync.Position(kSoundStartGraceMs), 1000);
    EXPECT_DOUBLE_EQ(sync.Position(kSoundStartGraceMs + 100), 1100);

    sync.Start(0, 0, 2, true);
    sync.OnSoundPosition(100, 50);
    EXPECT_DOUBLE_EQ(sync.Position(100), 100);
    EXPECT_DOUBLE_EQ(sync.Position(130), 160) << "extrapolated a little between reports";
    EXPECT_DOUBLE_EQ(sync.Position(250), 200) << "an underrun holds the picture";
    EXPECT_TRUE(sync.SoundDriven(250));
    EXPECT_DOUBLE_EQ(sync.Position(100 + kSoundStallMs + 100), 400) << "a stall lets the wall clock run";
    EXPECT_FALSE(sync.SoundDriven(100 + kSoundStallMs + 100));

    sync.Start(0, 0, 1, true);
    sync.OnSoundPosition(100, 40);
    sync.OnSoundLost(100);
    sync.OnSoundPosition(200, 45);  // late reports of a lost sound are ignored
    EXPECT_DOUBLE_EQ(sync.Position(300), 240);
    EXPECT_FALSE(sync.SoundDriven(300));
}

}  // namespace
}  // namespace glimwell
