// SoundRecording: the sound of one recording: for each source asked for, its capture thread and
// its track (placement, encoding and the track's file in the recording's folder). The window's
// thread drives it through the recording's runs in recorded milliseconds, the picture's clock:
// each run begins where the picture's frame count stands, so sound and picture share one clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "format/sound_tracks.h"
#include "sound/audio_endpoints_win.h"

namespace glimwell {

struct SoundSources {
    bool microphone = false;
    bool system = false;
    bool stereo = false;  // the microphone's track; the computer's sound is always stereo
};

class SoundRecording {
public:
    // `endpoints`: the devices (the system's when null; tests give stand-ins).
    explicit SoundRecording(AudioEndpoints* endpoints = nullptr);
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    // Opens the sources and creates their tracks' files in `folder`; recorded time 0 is now.
    // `periodMs` is the picture's frame period. Each source that cannot be opened is left out
    // and gives one text (the device and the system's reason) in `failures`. The tracks that
    // record are returned, for the settings entry.
    std::vector<SoundTrack> Start(const SoundSources& sources, const std::filesystem::path& folder,
                                  std::int64_t periodMs, std::vector<std::wstring>& failures);
    // The picture stopped at `recordedMs`: the sound is cut there.
    void Pause(std::int64_t recordedMs);
    // The picture goes on from `recordedMs` now.
    void Resume(std::int64_t recordedMs);
    // Ends every track at `recordedMs`, with its last page, and closes the files. A write
    // failure that stayed is in the result, with its file.
    std::vector<std::pair<std::filesystem::path, std::error_code>> Finish(std::int64_t recordedMs);
    bool Active() const { return !sources_.empty(); }

    // Called on a track's worker after a write failed (post to the window's thread there).
    std::function<void()> onWriteFailure;
    // The failed writes now, with their files; Retry tries them again.
    std::vector<std::pair<std::filesystem::path, std::error_code>> Failures() const;
    void Retry();

private:
    struct Source;
    std::int64_t Position(std::int64_t recordedMs) const;

    std::unique_ptr<AudioEndpoints> ownEndpoints_;
    AudioEndpoints* endpoints_;
    std::int64_t periodMs_ = 0;
    std::vector<std::unique_ptr<Source>> sources_;
};

}  // namespace glimwell
