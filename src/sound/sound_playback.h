// SoundPlayback: what the player asks of a recording's sound output: play from a recorded sample
// at a speed, stop at once, and say how far the device has played since. The device's output
// (SoundOutput) is one; the player's tests give one on a clock of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/sound_tracks.h"

namespace glimwell {

class SoundPlayback {
public:
    virtual ~SoundPlayback() = default;

    // What the device has done with one start.
    struct Progress {
        std::uint64_t start = 0;  // the start it belongs to (Start's number)
        double playedMs = 0;      // output played since that start, in output time
        bool lost = false;        // the sound ended, or the device failed
    };

    // Plays from recorded time `sample` (at 48 kHz) at `speed`, dropping everything queued or in
    // the device first; returns the start's number, which Played() then names.
    virtual std::uint64_t Start(std::int64_t sample, double speed) = 0;
    // Stops at once and drops everything queued.
    virtual void Pause() = 0;
    virtual Progress Played() const = 0;
    // Whether the sound can be heard: false once it is known that it cannot (no readable sound,
    // no device, a device that failed), true once the sound and the device are open, nothing
    // while they are still opening.
    virtual std::optional<bool> Audible() const = 0;

    // True when the recording has a readable track of `source` (false until it has been opened).
    virtual bool Has(SoundSource source) const = 0;
    // Leaves a track out of the sound from the samples decoded next on.
    virtual void SetIncluded(SoundSource source, bool included) = 0;
    // Why the sound (or a track of it) could not be read, in the user's words; empty while it
    // reads well.
    virtual std::wstring Problem() const = 0;
};

}  // namespace glimwell
