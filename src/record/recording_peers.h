// The other parts a recording drives besides the capture stages: the blinking tray icon, the
// sound input, the writer of the recording file, and the clock that counts frame periods.
#pragma once

#include <chrono>
#include <cstdint>

namespace glimwell {

struct RecordingSettings;

class TrayBlinker {
public:
    virtual ~TrayBlinker() = default;
    virtual void StartBlink(int count) = 0;  // -1: until stopped
    virtual void StopBlink() = 0;
};

// The sound of a recording, on the picture's clock: recorded time is the picture's frame count
// times its period, so a pause cuts both at the same instant and a resume joins both.
class SoundInput {
public:
    virtual ~SoundInput() = default;
    // Recorded time 0 is now; the sources come from `settings`.
    virtual void StartInput(const RecordingSettings& settings, std::int64_t periodMs) = 0;
    virtual void PauseInput(std::int64_t recordedMs) = 0;
    virtual void ResumeInput(std::int64_t recordedMs) = 0;
    // The picture ended at `recordedMs`: the sound ends there too (before the file is written).
    virtual void StopInput(std::int64_t recordedMs) = 0;
};

class RecordingWriter {
public:
    virtual ~RecordingWriter() = default;
    // Makes the files of a recording that starts, before its first frame. False when the user
    // gave up after a failure: the recording does not start.
    virtual bool BeginRecording() = 0;
    // Writes the recording that just stopped (releasing the capture stages) and empties the
    // frames; runs to its end.
    virtual void WriteRecording() = 0;
};

class RecordingClock {
public:
    virtual ~RecordingClock() = default;
    virtual std::int64_t NowMs() const = 0;
};

// Milliseconds of the steady clock, which never jumps with the wall clock.
class SteadyRecordingClock final : public RecordingClock {
public:
    std::int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace glimwell
