// Recording commands, the tick, and the menu look of each state.
#include "app/recording_controller_win.h"

#include <utility>

#include "app/menu_commands.h"
#include "format/frame_format.h"
#include "format/recording_file.h"

namespace glimwell {

namespace {
// Passed to startBlink on start and resume; the blinking ends only through stopBlink, which pause
// and stop call.
constexpr int kBlinkUntilStopped = -1;
}

RecordingController::RecordingController(MenuModel& menu, WindowTimer& timer, FrameSink& frames,
                                         Services services)
    : menu_(menu), timer_(timer), frames_(frames), services_(std::move(services)) {}

RecordingSettings RecordingController::ReadSettings() const {
    // Without a readSettings service every command works with default-constructed settings.
    return services_.readSettings ? services_.readSettings() : RecordingSettings{};
}

// The look of the control menu, the settings and the timer in each state.
void RecordingController::ShowState(RecordingState state) {
    // Stored first: every command checks state_ to decide whether it may run.
    state_ = state;
    const bool idle = state == RecordingState::Idle;
    const bool recording = state == RecordingState::Recording;
    menu_.Show(kCommandStartRecording, idle);
    menu_.Show(kCommandStopRecording, !idle);
    // Pause is hidden only while paused, when resume takes its place; it is enabled only while
    // recording, so when idle it shows greyed.
    menu_.Show(kCommandPauseRecording, !(state == RecordingState::Paused));
    menu_.Enable(kCommandPauseRecording, recording);
    menu_.Show(kCommandResumeRecording, state == RecordingState::Paused);
    // The settings can be edited only while idle.
    if (services_.enableSettings) services_.enableSettings(idle);
}

void RecordingController::StartRecording() {
    if (writing_ || state_ != RecordingState::Idle) return;
    // A false beginRecordingFile ends the start before the capturer, sound, timer or state change,
    // so the session stays idle.
    if (services_.beginRecordingFile && !services_.beginRecordingFile()) return;
    const RecordingSettings settings = ReadSettings();
    if (services_.setupCapturer) services_.setupCapturer(settings);
    if (settings.recordSound && services_.startSound) services_.startSound();
    if (services_.startBlink) services_.startBlink(kBlinkUntilStopped);
    // ticks_ counts the frames given to the sink since this start; pause and resume keep it.
    ticks_ = 0;
    // The frame rate sets the tick period; a period of 0, used by pause and stop, halts the ticks.
    timer_.SetPeriod(static_cast<UINT>(FramePeriodMs(settings.frameRate)));
    ShowState(RecordingState::Recording);
}

void RecordingController::CaptureTick() {
    if (state_ != RecordingState::Recording) return;
    // Also an empty frame goes to the sink: one frame per tick.
    frames_.AppendFrame(services_.captureFrame ? services_.captureFrame() : Bytes{});
    ++ticks_;
}

void RecordingController::PauseRecording() {
    if (writing_ || state_ != RecordingState::Recording) return;
    timer_.SetPeriod(0);
    ShowState(RecordingState::Paused);
    if (services_.stopBlink) services_.stopBlink();
    // The settings are read again here, so the sound is paused only when they ask for sound.
    if (ReadSettings().recordSound && services_.pauseSound) services_.pauseSound();
}

void RecordingController::ResumeRecording() {
    if (writing_ || state_ != RecordingState::Paused) return;
    const RecordingSettings settings = ReadSettings();
    timer_.SetPeriod(static_cast<UINT>(FramePeriodMs(settings.frameRate)));
    ShowState(RecordingState::Recording);
    if (services_.startBlink) services_.startBlink(kBlinkUntilStopped);
    if (settings.recordSound && services_.resumeSound) services_.resumeSound();
}

void RecordingController::StopRecording() {
    if (writing_ || state_ == RecordingState::Idle) return;
    timer_.SetPeriod(0);
    // The state is already idle while the file is written; writing_ is what keeps StartRecording
    // and the other commands refused meanwhile.
    ShowState(RecordingState::Idle);
    if (services_.stopBlink) services_.stopBlink();
    writing_ = true;
    struct WritingDone {
        bool& flag;
        // Clears writing_ when StopRecording returns, also when writeRecordingFile throws, so
        // commands work again afterwards.
        ~WritingDone() { flag = false; }
    } done{writing_};
    if (services_.writeRecordingFile) services_.writeRecordingFile();
}

}  // namespace glimwell
