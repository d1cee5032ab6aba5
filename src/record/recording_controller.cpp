// Recording commands, the tick with its period count, and the state shown by the view.
#include "record/recording_controller.h"

#include <algorithm>
#include <new>
#include <utility>

#include "record/capture_settings.h"
#include "format/recording_file.h"

namespace glimwell {
namespace {
constexpr int kBlinkUntilStopped = -1;
}

CompressionMode PresetMode(int preset) { return NormalizeCompression(preset); }

RecordingController::RecordingController(RecordingParts parts, std::size_t encodingWorkers)
    : parts_(parts), encodingWorkers_(std::max<std::size_t>(1, encodingWorkers)) {}

RecordingController::~RecordingController() = default;

void RecordingController::ShowState(RecordingState state) {
    state_ = state;
    parts_.view.ShowRecordingState(state);
}

void RecordingController::StartRun(int frameRate) {
    periodMs_ = FramePeriodMs(frameRate);
    runStartMs_ = parts_.clock.NowMs();
    runFrames_ = 0;
    parts_.view.SetRecordingTimer(kTimerIntervalMs);
}

void RecordingController::StartRecording() {
    if (writing_ || state_ != RecordingState::Idle) return;
    const RecordingSettings settings = parts_.view.ReadRecordingSettings();
    CaptureOptions options;
    options.mode = PresetMode(settings.preset);
    options.quality = kJpegQuality;
    options.rowStep = kRecordingRowStep;
    options.captureLayered = settings.captureLayered;
    options.highlightClicks = settings.highlightClicks;
    if (const Failure failure = parts_.capture.Prepare(options)) {
        // Recording nothing but empty frames would look like success; say why instead.
        parts_.view.ReportStartFailure(failure);
        return;
    }
    if (parts_.writer && !parts_.writer->BeginRecording()) {
        parts_.capture.Release();
        return;
    }
    std::vector<std::unique_ptr<RegionEncoding>> encoders;
    for (std::size_t i = 0; i < encodingWorkers_; ++i)
        encoders.push_back(std::make_unique<RegionEncoder>(options.mode, options.quality));
    const int rate = std::clamp(settings.frameRate, 1, 25);
    pipeline_ = std::make_unique<EncodingPipeline>(parts_.frames, std::move(encoders),
                                                   static_cast<std::size_t>(kQueueSeconds * rate));
    if (parts_.tray) parts_.tray->StartBlink(kBlinkUntilStopped);
    frames_ = 0;
    missed_ = 0;
    failureReported_ = false;
    StartRun(settings.frameRate);
    // Recorded time 0 of the sound is the instant the picture's periods are counted from.
    if (parts_.sound) parts_.sound->StartInput(settings, periodMs_);
    ShowState(RecordingState::Recording);
}

void RecordingController::CaptureTick() {
    if (state_ != RecordingState::Recording || !pipeline_) return;
    const std::int64_t due = (parts_.clock.NowMs() - runStartMs_) / periodMs_;
    // Most ticks fall within a period that already has its frame: they only hand on what the
    // encoders finished.
    if (due <= runFrames_) {
        pipeline_->DeliverFinished();
        HandleFailure(pipeline_->TakeFailure());
        return;
    }
    std::optional<TickFailure> failure;
    try {
        // Periods that passed without a tick (the timer merges late ticks) get empty frames;
        // what changed meanwhile is caught by this capture.
        for (; runFrames_ + 1 < due; ++runFrames_, ++frames_, ++missed_) pipeline_->Submit({});
        pipeline_->Submit(parts_.capture.CaptureJob());
        ++runFrames_;
        ++frames_;
    } catch (const std::bad_alloc&) {
        // This period gets its empty frame at the next tick, like any missed period.
        failure = TickFailure::OutOfMemory;
    }
    if (!failure) failure = pipeline_->TakeFailure();
    HandleFailure(failure);
}

void RecordingController::HandleFailure(std::optional<TickFailure> failure) {
    if (!failure) return;
    // The player's picture now lacks what the lost records carried: the next frame sends the
    // whole screen, and playback is right again from there.
    parts_.capture.ResetReference();
    // Told once per recording: a message box for every lost frame would bury the user.
    if (std::exchange(failureReported_, true)) return;
    parts_.view.ReportTickFailure(*failure);
}

void RecordingController::PauseRecording() {
    if (writing_ || state_ != RecordingState::Recording) return;
    parts_.view.SetRecordingTimer(0);
    // The frames still being encoded go to the sink now: a long pause keeps nothing in memory
    // that a crash meanwhile would lose.
    if (pipeline_) {
        pipeline_->Drain();
        HandleFailure(pipeline_->TakeFailure());
    }
    ShowState(RecordingState::Paused);
    if (parts_.tray) parts_.tray->StopBlink();
    if (parts_.sound) parts_.sound->PauseInput(frames_ * periodMs_);
}

void RecordingController::ResumeRecording() {
    if (writing_ || state_ != RecordingState::Paused) return;
    const RecordingSettings settings = parts_.view.ReadRecordingSettings();
    parts_.capture.Resume();
    StartRun(settings.frameRate);
    if (parts_.sound) parts_.sound->ResumeInput(frames_ * periodMs_);
    ShowState(RecordingState::Recording);
    if (parts_.tray) parts_.tray->StartBlink(kBlinkUntilStopped);
}

void RecordingController::StopRecording() {
    if (writing_ || state_ == RecordingState::Idle) return;
    parts_.view.SetRecordingTimer(0);
    if (parts_.tray) parts_.tray->StopBlink();
    writing_ = true;
    // The Idle look (settings unlocked) comes only once the file is written: the writer reads
    // the frame rate and the texts meanwhile, and they must be the ones the recording ran with.
    // Commands that arrive meanwhile are ignored.
    struct WritingDone {
        RecordingController& controller;
        ~WritingDone() {
            controller.writing_ = false;
            controller.ShowState(RecordingState::Idle);
        }
    } done{*this};
    // Every frame captured so far reaches the sink before the file is written.
    if (pipeline_) pipeline_->Drain();
    pipeline_.reset();
    if (parts_.sound) parts_.sound->StopInput(frames_ * periodMs_);
    if (parts_.writer) parts_.writer->WriteRecording();
    else parts_.capture.Release();
}

}  // namespace glimwell
