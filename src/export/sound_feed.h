// What an export reads its sound from: the recording's sound, mixed into one track at 48 kHz, as
// interleaved float samples from the first picture on. The WebM writer pulls as much as the
// pictures written so far have lasted; the MP4 writer's sound worker reads ahead of the pictures,
// a few seconds at most (export/aac_encoding_worker.h), from a thread of its own.
#pragma once

#include <cstddef>
#include <string>

namespace glimwell {

inline constexpr int kExportSoundRate = 48000;

class SoundFeed {
public:
    virtual ~SoundFeed() = default;
    virtual int Channels() const = 0;
    // Up to `frames` sample frames (each Channels() floats) into `out`; fewer only where the sound
    // ends or cannot be read further.
    virtual std::size_t Read(float* out, std::size_t frames) = 0;
    // Why the sound ended before its end (a damaged track), for the user; empty otherwise.
    virtual std::wstring Problem() const { return {}; }
};

}  // namespace glimwell
