// RecordingController: the recording state (Idle, Recording, Paused), its four commands and
// the timer tick. The state is the truth; the view shows it on every change. Each tick captures
// on the calling (GUI) thread and hands the job to the encoding pipeline, whose frames reach
// the FrameSink in tick order. The timer ticks more often than the frame period and the clock
// decides which tick begins a period and so captures; a period that passed without a tick gets
// an empty frame, so playback lasts as long as the recording.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "record/capture_source.h"
#include "record/encoding_pipeline.h"
#include "record/frame_sink.h"
#include "record/recording_peers.h"
#include "record/recording_view.h"

namespace glimwell {

// What the controller drives. Tray, sound and writer may be left null (no writer: the frames
// stay in the sink and nothing is written at stop).
struct RecordingParts {
    RecordingView& view;
    CaptureSource& capture;
    FrameSink& frames;
    const RecordingClock& clock;
    TrayBlinker* tray = nullptr;
    SoundInput* sound = nullptr;
    RecordingWriter* writer = nullptr;
};

class RecordingController {
public:
    // Recording options: JPEG quality 90 (the row step is kRecordingRowStep).
    static constexpr std::int32_t kJpegQuality = 90;
    // Frames that may wait for the encoders: two seconds of ticks.
    static constexpr int kQueueSeconds = 2;
    // The recording timer's interval, whatever the frame rate. Windows fires window timers on
    // its clock tick (usually 15.625 ms), so a timer set to the frame period fires up to a tick
    // late every time and loses periods (a 40 ms timer fires every 46.9 ms). The shortest
    // interval a window timer takes fires on every clock tick instead: each period is captured
    // at most one clock tick after it began, and a tick within a period only looks at the clock.
    static constexpr unsigned kTimerIntervalMs = 10;

    explicit RecordingController(RecordingParts parts, std::size_t encodingWorkers = EncodingWorkerCount());
    ~RecordingController();
    RecordingController(const RecordingController&) = delete;
    RecordingController& operator=(const RecordingController&) = delete;

    void StartRecording();
    void PauseRecording();
    void ResumeRecording();
    void StopRecording();
    void CaptureTick();

    RecordingState State() const { return state_; }
    // Frames of the recording so far, empty ones for missed periods included.
    int Ticks() const { return frames_; }
    // Frames that were made empty because their period passed without a tick.
    int MissedPeriods() const { return missed_; }

private:
    void ShowState(RecordingState state);
    // Starts counting periods from now (a pause leaves no trace in the recording).
    void StartRun(int frameRate);
    // After a lost frame: the next capture carries the whole screen; the user is told once.
    void HandleFailure(std::optional<TickFailure> failure);

    RecordingParts parts_;
    std::size_t encodingWorkers_;
    std::unique_ptr<EncodingPipeline> pipeline_;
    RecordingState state_ = RecordingState::Idle;
    bool writing_ = false;  // commands that arrive while the file is written are ignored
    std::int64_t runStartMs_ = 0;
    std::int64_t periodMs_ = 1000;
    std::int64_t runFrames_ = 0;  // frames since runStartMs_
    int frames_ = 0;
    int missed_ = 0;
    bool failureReported_ = false;
};

// The preset number read from the settings as a mode; Png when none is selected.
CompressionMode PresetMode(int preset);

}  // namespace glimwell
