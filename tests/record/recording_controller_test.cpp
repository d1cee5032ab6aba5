// The recording controller with a fake window, capture and clock: one frame per elapsed period
// (empty ones for periods without a tick), pauses that leave no trace, every frame in the sink
// before the file is written, and a capture that cannot start reported instead of recorded.
#include "record/recording_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace glimwell {
namespace {

struct FakeView : RecordingView {
    RecordingSettings settings;
    std::vector<RecordingState> states;
    std::vector<unsigned> timers;
    std::vector<Failure> failures;
    std::vector<TickFailure> tickFailures;
    RecordingSettings ReadRecordingSettings() const override { return settings; }
    void ShowRecordingState(RecordingState state) override { states.push_back(state); }
    void SetRecordingTimer(unsigned milliseconds) override { timers.push_back(milliseconds); }
    void ReportStartFailure(const Failure& failure) override { failures.push_back(failure); }
    void ReportTickFailure(TickFailure failure) override { tickFailures.push_back(failure); }
};

// Each job is one 2 x 2 region whose x counts the captures; a capture may be told to run out
// of memory.
struct FakeCapture : CaptureSource {
    Failure failure;
    CaptureOptions options;
    int captures = 0, releases = 0, resets = 0;
    bool outOfMemory = false;
    Failure Prepare(const CaptureOptions& o) override {
        options = o;
        return failure;
    }
    FrameJob CaptureJob() override {
        if (std::exchange(outOfMemory, false)) throw std::bad_alloc();
        FrameJob job;
        job.regions.push_back({16 * ++captures, 0, 2, 2, Bytes(16, 0x80)});
        return job;
    }
    void ResetReference() override { ++resets; }
    void Release() override { ++releases; }
};

struct FakeClock : RecordingClock {
    std::int64_t now = 5000;
    std::int64_t NowMs() const override { return now; }
};

struct Sink : FrameSink {
    std::vector<Bytes> frames;
    void AppendFrame(Bytes frame) override { frames.push_back(std::move(frame)); }
};

struct Writer : RecordingWriter {
    Sink* sink = nullptr;
    FakeView* view = nullptr;
    RecordingController* controller = nullptr;
    std::size_t framesAtWrite = 0;
    std::optional<RecordingState> lookAtWrite;
    int writes = 0;
    bool begins = true;
    bool BeginRecording() override { return begins; }
    void WriteRecording() override {
        ++writes;
        framesAtWrite = sink->frames.size();
        lookAtWrite = view->states.back();
        // Commands that come while the file is written (hot keys, menu) change nothing.
        controller->StopRecording();
        controller->ResumeRecording();
        controller->PauseRecording();
        controller->StartRecording();
    }
};

struct Blinker : TrayBlinker {
    int blinking = 0;
    void StartBlink(int) override { blinking = 1; }
    void StopBlink() override { blinking = 0; }
};

struct Fixture {
    FakeView view;
    FakeCapture capture;
    FakeClock clock;
    Sink sink;
    Writer writer;
    Blinker tray;
    RecordingController controller{RecordingParts{view, capture, sink, clock, &tray, nullptr, &writer}, 2};
    Fixture() {
        writer.sink = &sink;
        writer.view = &view;
        writer.controller = &controller;
        view.settings.frameRate = 10;  // 100 ms periods
    }
    // The x of each frame's first record, or -1 for an empty frame.
    std::vector<int> FrameIds() const {
        std::vector<int> ids;
        for (const Bytes& f : sink.frames) ids.push_back(f.empty() ? -1 : ReadFrameRecords(f)[0].x / 16);
        return ids;
    }
};

TEST(RecordingControllerTest, EveryElapsedPeriodGetsOneFrame) {
    Fixture f;
    f.view.settings.preset = 1;
    f.controller.StartRecording();
    EXPECT_EQ(f.capture.options.mode, CompressionMode::Jpeg);
    EXPECT_EQ(f.capture.options.rowStep, 15);
    EXPECT_EQ(f.capture.options.quality, 90);
    EXPECT_EQ(f.view.timers, (std::vector<unsigned>{RecordingController::kTimerIntervalMs}));
    struct Tick {
        std::int64_t at;  // ms after the start
        int frames;       // frames recorded after this tick
    };
    // On time, early (nothing yet), three periods at once (two empty frames and one capture),
    // a little late, and at the same moment again.
    const Tick ticks[] = {{100, 1}, {150, 1}, {400, 4}, {530, 5}, {530, 5}};
    for (const Tick& t : ticks) {
        f.clock.now = 5000 + t.at;
        f.controller.CaptureTick();
        EXPECT_EQ(f.controller.Ticks(), t.frames) << "at " << t.at;
    }
    EXPECT_EQ(f.controller.MissedPeriods(), 2);
    f.controller.StopRecording();
    EXPECT_EQ(f.writer.writes, 1);
    EXPECT_EQ(f.writer.framesAtWrite, 5u);  // drained before the file is written
    // The settings stay locked until the file is written: Idle comes after the write.
    EXPECT_EQ(f.writer.lookAtWrite, RecordingState::Recording);
    EXPECT_EQ(f.FrameIds(), (std::vector<int>{1, -1, -1, 2, 3}));
    EXPECT_EQ(f.view.states.back(), RecordingState::Idle);
    EXPECT_EQ(f.controller.State(), RecordingState::Idle);
    EXPECT_EQ(f.view.timers.back(), 0u);
}

// Windows fires a window timer on its clock tick, every 15.625 ms, at the first tick that lies
// at least the timer's interval after its previous firing; the clock reads whole milliseconds.
// A timer set to the frame period would fire every 46.9 ms at 25 fps and leave 15 % of the
// periods without a picture.
TEST(RecordingControllerTest, ATimerOnTheSystemsClockTickCapturesEveryPeriodOnTime) {
    constexpr std::int64_t kClockTickUs = 15625;
    constexpr std::int64_t kRecordedUs = 60'000'000;
    for (const int rate : {25, 20, 10, 8}) {
        SCOPED_TRACE(rate);
        Fixture f;
        f.view.settings.frameRate = rate;
        std::int64_t firedUs = 5'003'300;  // the start lies between two clock ticks
        f.clock.now = firedUs / 1000;
        f.controller.StartRecording();
        ASSERT_EQ(f.view.timers.size(), 1u);
        const std::int64_t intervalUs = std::int64_t{f.view.timers[0]} * 1000;
        const std::int64_t startMs = f.clock.now;
        const std::int64_t periodMs = 1000 / rate;
        std::int64_t latestMs = 0;  // the longest time from a period's beginning to its capture
        while (true) {
            const std::int64_t dueUs = firedUs + intervalUs;
            const std::int64_t nextUs = (dueUs + kClockTickUs - 1) / kClockTickUs * kClockTickUs;
            if (nextUs > 5'003'300 + kRecordedUs) break;
            firedUs = nextUs;
            f.clock.now = firedUs / 1000;
            const int captures = f.capture.captures;
            f.controller.CaptureTick();
            if (f.capture.captures != captures) latestMs = std::max(latestMs, (f.clock.now - startMs) % periodMs);
        }
        const std::int64_t periods = (f.clock.now - startMs) / periodMs;
        f.controller.StopRecording();
        EXPECT_GE(f.capture.captures * 100, periods * 99);
        EXPECT_LE(latestMs, kClockTickUs / 1000 + 1);
        // One frame per period: playback lasts as long as the recording did.
        EXPECT_EQ(static_cast<std::int64_t>(f.sink.frames.size()), periods);
    }
}

TEST(RecordingControllerTest, APauseLeavesNoTraceAndSettingsAreReadAgainOnResume) {
    Fixture f;
    f.controller.StartRecording();
    f.clock.now += 100;
    f.controller.CaptureTick();
    f.clock.now += 50;
    f.controller.PauseRecording();
    EXPECT_EQ(f.tray.blinking, 0);
    // The pause hands every captured frame to the sink: nothing waits in memory while paused.
    EXPECT_EQ(f.sink.frames.size(), 1u);
    f.controller.CaptureTick();  // a tick already queued when the pause came
    f.clock.now += 5000;
    f.view.settings.frameRate = 20;
    f.controller.ResumeRecording();
    EXPECT_EQ(f.tray.blinking, 1);
    f.clock.now += 50;
    f.controller.CaptureTick();
    f.controller.StopRecording();
    EXPECT_EQ(f.writer.lookAtWrite, RecordingState::Recording);
    EXPECT_EQ(f.writer.writes, 1);
    EXPECT_EQ(f.FrameIds(), (std::vector<int>{1, 2}));
    constexpr unsigned kTick = RecordingController::kTimerIntervalMs;
    EXPECT_EQ(f.view.timers, (std::vector<unsigned>{kTick, 0, kTick, 0}));
    EXPECT_EQ(f.view.states, (std::vector<RecordingState>{RecordingState::Recording, RecordingState::Paused,
                                                           RecordingState::Recording, RecordingState::Idle}));
    // Stopping before the first tick writes no frame.
    f.sink.frames.clear();
    f.controller.StartRecording();
    f.controller.StopRecording();
    EXPECT_EQ(f.writer.framesAtWrite, 0u);
    EXPECT_EQ(f.writer.writes, 2);
}

TEST(RecordingControllerTest, ACaptureThatCannotStartIsReportedAndNothingRecords) {
    Fixture f;
    f.capture.failure = SystemFailure(5, {});  // access denied
    f.controller.StartRecording();
    ASSERT_EQ(f.view.failures.size(), 1u);
    EXPECT_EQ(f.view.failures[0].code, f.capture.failure.code);
    EXPECT_EQ(f.controller.State(), RecordingState::Idle);
    EXPECT_TRUE(f.view.states.empty());
    EXPECT_TRUE(f.view.timers.empty());
    EXPECT_EQ(f.tray.blinking, 0);
    f.controller.CaptureTick();
    f.controller.StopRecording();
    EXPECT_TRUE(f.sink.frames.empty());
    EXPECT_EQ(f.writer.writes, 0);
}

TEST(RecordingControllerTest, AFileThatCannotBeBegunStartsNothingAndFreesTheCapture) {
    Fixture f;
    f.writer.begins = false;
    f.controller.StartRecording();
    EXPECT_EQ(f.controller.State(), RecordingState::Idle);
    EXPECT_EQ(f.capture.releases, 1);
    EXPECT_TRUE(f.view.timers.empty());
    EXPECT_EQ(f.tray.blinking, 0);
}

TEST(RecordingControllerTest, ALostTickIsReportedOnceAndTheNextFrameCarriesTheWholeScreen) {
    Fixture f;
    f.controller.StartRecording();
    f.clock.now += 100;
    f.controller.CaptureTick();
    f.capture.outOfMemory = true;
    f.clock.now += 100;
    f.controller.CaptureTick();  // lost: its period becomes an empty frame at the next tick
    EXPECT_EQ(f.capture.resets, 1);
    EXPECT_EQ(f.view.tickFailures, (std::vector<TickFailure>{TickFailure::OutOfMemory}));
    f.capture.outOfMemory = true;
    f.clock.now += 100;
    f.controller.CaptureTick();
    EXPECT_EQ(f.capture.resets, 2);
    EXPECT_EQ(f.view.tickFailures.size(), 1u);  // told once per recording
    f.clock.now += 100;
    f.controller.CaptureTick();
    f.controller.StopRecording();
    // Every period keeps its place: the lost ones are empty frames.
    EXPECT_EQ(f.FrameIds(), (std::vector<int>{1, -1, -1, 2}));
}

}  // namespace
}  // namespace glimwell
