// PlaybackConverter: the recording's mixed sound (48 kHz float, one or two channels) turned into
// what a playback device takes: played faster or slower with its pitch kept (libsonic's time
// stretch), resampled to the device's rate and spread over the device's channels, still float.
// One instance serves one run of playback from one place; Reset starts another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sample_converter.h"

struct sonicStreamStruct;

namespace glimwell {

class PlaybackConverter {
public:
    PlaybackConverter(int inputChannels, std::uint32_t outputRate, int outputChannels);
    ~PlaybackConverter();
    PlaybackConverter(const PlaybackConverter&) = delete;
    PlaybackConverter& operator=(const PlaybackConverter&) = delete;

    // A new run at `speed`: nothing of the last run comes out any more.
    void Reset(double speed);
    // Appends the output of `frames` input frames to `out`.
    void Push(const float* input, std::size_t frames, std::vector<float>& out);
    // The input has ended: what the stretch still holds comes out.
    void Flush(std::vector<float>& out);

    int InputChannels() const { return inputChannels_; }
    int OutputChannels() const { return outputChannels_; }
    std::uint32_t OutputRate() const { return outputRate_; }

private:
    void Resample(const float* input, std::size_t frames, std::vector<float>& out);
    void Spread(const float* frame, std::vector<float>& out) const;

    int inputChannels_;
    std::uint32_t outputRate_;
    int outputChannels_;
    sonicStreamStruct* stretch_ = nullptr;  // only while the speed is not 1
    std::vector<float> stretched_;
    // The resampler's state: the input frames still needed, from input frame `dropped_` on (the
    // run's frames counted from one frame of silence before its first), and the output frames
    // made. Output frame n lies at input frame 1 + n * 48000 / rate, computed in integers, so the
    // result does not depend on the pieces the input comes in.
    std::vector<float> history_;
    std::int64_t historyFrames_ = 0;
    std::int64_t dropped_ = 0;
    std::int64_t produced_ = 0;
};

// Writes `count` float samples in a device's sample format (`kind`, little-endian, 24 bits packed
// in three bytes, 32-bit integers full scale, which also serves 24 valid bits in 32), clipped to
// full scale.
void StoreSamples(const float* samples, std::size_t count, SampleKind kind, std::uint8_t* out);

}  // namespace glimwell
