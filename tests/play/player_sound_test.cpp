// The player's sound over a fake output on a fake clock: the output's position leads once it is
// heard; a pause stops the output and resumes at the sample reached; reports of an earlier start
// are ignored; a muted sound, a speed outside 0.5x-2x, an output with no device or no sound, and
// one still opening leave the wall clock in charge; a sound that runs out hands over to it; the
// reason a sound cannot be read is given once.
#include "play/player_sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace glimwell {
namespace {

struct FakeOutput : SoundPlayback {
    struct Call {
        bool start;
        std::int64_t sample;
        double speed;
    };
    std::vector<Call>* calls;
    std::optional<bool> audible = true;
    Progress progress;
    std::wstring problem;
    bool included[2] = {true, true};

    explicit FakeOutput(std::vector<Call>* log) : calls(log) {}
    std::uint64_t Start(std::int64_t sample, double speed) override {
        calls->push_back({true, sample, speed});
        progress = {progress.start + 1, 0, false};
        return progress.start;
    }
    void Pause() override { calls->push_back({false, 0, 0}); }
    Progress Played() const override { return progress; }
    std::optional<bool> Audible() const override { return audible; }
    bool Has(SoundSource source) const override { return source == SoundSource::Microphone; }
    void SetIncluded(SoundSource source, bool in) override { included[static_cast<int>(source)] = in; }
    std::wstring Problem() const override { return problem; }
};

struct Rig {
    std::vector<FakeOutput::Call> calls;
    FakeOutput* output = nullptr;
    PlayerSound sound;
    Rig() {
        auto owned = std::make_unique<FakeOutput>(&calls);
        output = owned.get();
        sound.Attach(std::move(owned));
    }
};

TEST(PlayerSoundTest, TheDeviceLeadsOncePlayedAndAPauseResumesAtTheSampleReached) {
    Rig rig;
    rig.sound.Start(0, 1000, 1.0);
    ASSERT_TRUE(rig.sound.Leads());
    ASSERT_EQ(rig.calls.size(), 1u);
    EXPECT_EQ(rig.calls[0].sample, 48000);
    EXPECT_EQ(rig.sound.Position(100), 1000);  // nothing heard yet: it holds
    rig.output->progress.playedMs = 30;        // heard 70 ms late
    EXPECT_EQ(rig.sound.Position(100), 1030);
    rig.output->progress.playedMs = 500;
    EXPECT_EQ(rig.sound.Position(570), 1500);
    rig.sound.Pause(570);
    EXPECT_FALSE(rig.calls.back().start);
    EXPECT_EQ(rig.sound.PausedAt(), 1500);
    EXPECT_EQ(rig.sound.Position(2000), 1500);

    // At 2x after the resume: 100 ms of output cover 200 ms of the recording. A report of the
    // start before (late from the device) moves nothing.
    rig.output->progress = {rig.output->progress.start, 900, false};
    rig.sound.Start(3000, rig.sound.PausedAt(), 2.0);
    EXPECT_EQ(rig.calls.back().sample, 72000);
    EXPECT_EQ(rig.calls.back().speed, 2.0);
    const SoundPlayback::Progress stale{rig.output->progress.start - 1, 900, false};
    rig.output->progress = stale;
    EXPECT_EQ(rig.sound.Position(3050), 1500);
    rig.output->progress = {stale.start + 1, 100, false};
    EXPECT_EQ(rig.sound.Position(3150), 1700);
}

TEST(PlayerSoundTest, WithoutSoundToHearTheWallClockRuns) {
    struct Case {
        const char* name;
        std::optional<bool> audible;
        bool muted;
        double speed;
    };
    const Case cases[] = {
        {"muted", true, true, 1.0},
        {"4x", true, false, 4.0},
        {"0.25x", true, false, 0.25},
        {"no device or no sound", false, false, 1.0},
        {"still opening", std::nullopt, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.output->audible = c.audible;
        rig.sound.SetMutedAll(c.muted);
        rig.sound.Start(0, 1000, c.speed);
        EXPECT_FALSE(rig.sound.Leads());
        ASSERT_FALSE(rig.calls.empty());
        EXPECT_FALSE(rig.calls.back().start);  // the output stays silent
        EXPECT_EQ(rig.sound.Position(100), 1000 + 100 * c.speed);
        EXPECT_FALSE(rig.sound.ReadyToJoin());
        // Once an output that was opening can be heard, the player starts it where it stands.
        rig.output->audible = true;
        EXPECT_EQ(rig.sound.ReadyToJoin(), !c.audible.has_value());
    }
    PlayerSound none;
    none.Start(0, 500, 1.0);
    EXPECT_FALSE(none.Leads());
    EXPECT_EQ(none.Position(100), 600);
}

TEST(PlayerSoundTest, ASoundThatRunsOutHandsOverToTheWallClock) {
    Rig rig;
    rig.sound.Start(0, 0, 1.0);
    rig.output->progress.playedMs = 400;
    EXPECT_EQ(rig.sound.Position(450), 400);
    rig.output->progress.lost = true;
    EXPECT_EQ(rig.sound.Position(460), 410);  // from where the sound was, on by the wall clock
    EXPECT_EQ(rig.sound.Position(1460), 1410);
}

TEST(PlayerSoundTest, TrackMutesReachTheOutputAndAProblemIsToldOnce) {
    Rig rig;
    rig.sound.SetTrackMuted(SoundSource::System, true);
    EXPECT_FALSE(rig.output->included[static_cast<int>(SoundSource::System)]);
    EXPECT_TRUE(rig.output->included[static_cast<int>(SoundSource::Microphone)]);
    EXPECT_TRUE(rig.sound.Has(SoundSource::Microphone));
    EXPECT_FALSE(rig.sound.Has(SoundSource::System));
    EXPECT_EQ(rig.sound.TakeProblem(), L"");
    rig.output->problem = L"声音数据不完整（文件被截断）";
    EXPECT_EQ(rig.sound.TakeProblem(), L"声音数据不完整（文件被截断）");
    EXPECT_EQ(rig.sound.TakeProblem(), L"");
    // Another recording: its own problem is told, and the mutes carry over.
    auto next = std::make_unique<FakeOutput>(&rig.calls);
    FakeOutput* second = next.get();
    second->problem = L"x";
    rig.sound.Attach(std::move(next));
    EXPECT_FALSE(second->included[static_cast<int>(SoundSource::System)]);
    EXPECT_EQ(rig.sound.TakeProblem(), L"x");
}

}  // namespace
}  // namespace glimwell
