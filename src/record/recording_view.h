// RecordingView: what the recording controller needs of the window: the settings it reads, the
// look of each recording state (menu items, settings locked), the recording timer and a place
// to tell the user why a recording cannot start or lost a frame.
#pragma once

#include "platform/failure.h"
#include "record/frame_job.h"

namespace glimwell {

enum class RecordingState { Idle, Recording, Paused };

// The settings a recording reads when it starts.
struct RecordingSettings {
    int preset = 0;  // CompressionMode number, 0 when no preset is selected
    bool captureLayered = false;
    bool recordSound = false;        // the microphone
    bool recordSystemSound = false;  // what the computer plays
    bool stereoSound = false;        // the microphone's track in two channels
    bool highlightClicks = false;
    int frameRate = 8;
};

class RecordingView {
public:
    virtual ~RecordingView() = default;
    virtual RecordingSettings ReadRecordingSettings() const = 0;
    // Menu items shown, hidden, enabled as the state asks; settings locked unless Idle.
    virtual void ShowRecordingState(RecordingState state) = 0;
    // Ticks of CaptureTick every `milliseconds`; 0 stops them.
    virtual void SetRecordingTimer(unsigned milliseconds) = 0;
    // Why the capture could not be set up (the recording does not start).
    virtual void ReportStartFailure(const Failure& failure) = 0;
    // A tick's frame was lost; the next frame carries the whole screen again.
    virtual void ReportTickFailure(TickFailure failure) = 0;
};

}  // namespace glimwell
