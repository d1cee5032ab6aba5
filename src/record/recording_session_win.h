// RecordingSession: the recordings of one main window, from "开始录制(&P)" to their archives. It
// owns the controller that ticks, the file writer whose spool takes every frame, and the sound
// recorder, and it answers the controller's calls for the tray blink, the sound and the file. The
// window shows what the session asks (RecordingView, RecordingFileWindow) and hands it commands
// and timer ticks; a frame goes from the tick to the frames file without leaving record/.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "record/capture_source.h"
#include "record/frame_sink.h"
#include "record/recording_controller.h"
#include "record/recording_file_writer_win.h"
#include "record/recording_peers.h"
#include "record/recording_view.h"
#include "sound/sound_recording_win.h"

namespace glimwell {

// What tests put in place of the recording file: it takes the frames and the controller's
// begin and write calls, and nothing touches the disk.
class RecordingFileStandIn : public FrameSink, public RecordingWriter {};

class RecordingSession final : private TrayBlinker, private SoundInput, private RecordingWriter {
public:
    struct Parts {
        RecordingView& view;
        RecordingFileWindow& window;
        CaptureSource& capturer;
        TrayBlinker& tray;
        RecordingFileStandIn* standIn = nullptr;  // null: the session's own file writer
    };

    explicit RecordingSession(Parts parts);
    ~RecordingSession() override;
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // The commands. Stop, Pause and Resume wait while the user is asked about a failed write,
    // and run after the answer.
    void Start();
    void Stop();
    void Pause();
    void Resume();
    // The recording timer's tick.
    void Tick() { controller_.CaptureTick(); }

    RecordingState State() const { return controller_.State(); }
    const RecordingController& Controller() const { return controller_; }
    const SoundRecording& Sound() const { return sound_; }

    // Start-up: offers the unfinished recordings of the cache folder.
    void OfferRecovery();
    // After RecordingFileWindow::NotifyWriteFailure, on the window's thread: the recording pauses
    // while the user decides, and goes on after a successful retry or stops after a cancel.
    void OnWriteFailed();
    // True while a recording is written or recovered (messages are dispatched meanwhile).
    bool Busy() const { return writer_.Busy(); }
    // The stop that comes next removes the recording instead of packing it (exit without saving).
    void DiscardAtFinish() { writer_.DiscardAtFinish(); }
    // The Windows session ends: a recording that runs is stopped and written without a message.
    void EndQuietly();

    // Called after every recording was written (or recovered): the window may end then.
    std::function<void()> onWritten;

    // Tests make the writer's renames fail and put a stand-in before the frames file.
    RecordingFileWriter& Writer() { return writer_; }

private:
    void StartBlink(int count) override { tray_.StartBlink(count); }
    void StopBlink() override { tray_.StopBlink(); }
    void StartInput(const RecordingSettings& settings, std::int64_t periodMs) override;
    void PauseInput(std::int64_t recordedMs) override { sound_.Pause(recordedMs); }
    void ResumeInput(std::int64_t recordedMs) override { sound_.Resume(recordedMs); }
    void StopInput(std::int64_t recordedMs) override;
    bool BeginRecording() override;
    void WriteRecording() override;
    // True (and the command kept for later) while the write-failure question is open.
    bool WaitForAnswer(void (RecordingSession::*command)());

    CaptureSource& capturer_;
    TrayBlinker& tray_;
    RecordingFileStandIn* standIn_;
    SoundRecording sound_;
    RecordingFileWriter writer_;
    SteadyRecordingClock clock_;
    RecordingController controller_;
    std::vector<void (RecordingSession::*)()> waitingForAnswer_;
};

}  // namespace glimwell
