// RecordingSession: commands held while a write failure is asked about, the answer, and the
// file's begin and end around each recording.
#include "record/recording_session_win.h"

#include <utility>

namespace glimwell {

RecordingSession::RecordingSession(Parts parts)
    : capturer_(parts.capturer),
      tray_(parts.tray),
      standIn_(parts.standIn),
      writer_(parts.window),
      controller_(RecordingParts{parts.view, parts.capturer,
                                 parts.standIn ? static_cast<FrameSink&>(*parts.standIn) : writer_, clock_, this,
                                 this, this}) {}

RecordingSession::~RecordingSession() = default;

bool RecordingSession::WaitForAnswer(void (RecordingSession::*command)()) {
    if (!writer_.Asking()) return false;
    waitingForAnswer_.push_back(command);
    return true;
}

void RecordingSession::Start() { controller_.StartRecording(); }

void RecordingSession::Stop() {
    if (!WaitForAnswer(&RecordingSession::Stop)) controller_.StopRecording();
}

void RecordingSession::Pause() {
    if (!WaitForAnswer(&RecordingSession::Pause)) controller_.PauseRecording();
}

void RecordingSession::Resume() {
    if (!WaitForAnswer(&RecordingSession::Resume)) controller_.ResumeRecording();
}

bool RecordingSession::BeginRecording() { return standIn_ ? standIn_->BeginRecording() : writer_.Begin(); }

void RecordingSession::WriteRecording() {
    if (standIn_)
        standIn_->WriteRecording();
    else
        writer_.Finish([this] { capturer_.Release(); });
    if (onWritten) onWritten();
}

void RecordingSession::StartInput(const RecordingSettings& settings, std::int64_t periodMs) {
    // A stand-in file has no folder for tracks; neither source asked for means no sound at all.
    if (standIn_ || !writer_.Begun() || (!settings.recordSound && !settings.recordSystemSound)) return;
    std::vector<std::wstring> failures;
    const std::vector<SoundTrack> tracks =
        sound_.Start(SoundSources{settings.recordSound, settings.recordSystemSound, settings.stereoSound},
                     writer_.TempFolder(), periodMs, failures);
    // The settings entry names the tracks from the start, so a recording recovered after a crash
    // keeps them.
    writer_.SetSoundTracks(tracks);
    for (const std::wstring& failure : failures) writer_.TellSoundFailure(failure);
}

void RecordingSession::StopInput(std::int64_t recordedMs) {
    for (const auto& [path, error] : sound_.Finish(recordedMs)) writer_.TellSoundWriteFailure(Failure{error, path});
}

void RecordingSession::OfferRecovery() {
    writer_.OfferRecovery();
    if (onWritten) onWritten();
}

void RecordingSession::OnWriteFailed() {
    // While the file is written, Finish itself asks about a failure of the last frames.
    if (!writer_.Begun() || writer_.Busy()) return;
    const bool wasRecording = controller_.State() == RecordingState::Recording;
    if (wasRecording) controller_.PauseRecording();
    const bool goOn = writer_.AskAboutWriteFailure();
    // Frames the spool had to leave out while it could not write: the next frame carries the
    // whole screen, so the picture is right again from there.
    if (writer_.TakeFramesEmptied() > 0) capturer_.ResetReference();
    if (goOn) {
        if (wasRecording) controller_.ResumeRecording();
    } else {
        controller_.StopRecording();
    }
    std::vector<void (RecordingSession::*)()> waiting;
    waiting.swap(waitingForAnswer_);
    for (const auto command : waiting) (this->*command)();
}

void RecordingSession::EndQuietly() {
    if (controller_.State() == RecordingState::Idle) return;
    writer_.QuietAtFinish();
    controller_.StopRecording();
}

}  // namespace glimwell
