// PlaybackQueue: the converted samples on their way from the decode worker to the render thread,
// bounded so that the sound ahead of the device stays short (a mute of one track, which the
// decoder applies, is heard after at most this much). Each start of playback begins a run;
// samples of an earlier run are refused, so no old sound is played after a seek or a pause.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace glimwell {

class PlaybackQueue {
public:
    // Room for `capacity` frames of `channels` samples each.
    PlaybackQueue(std::size_t capacity, int channels);

    // Drops every sample held and begins run `run`.
    void Restart(std::uint64_t run);
    // Appends `frames` frames of `run`, waiting for room as often as needed. False when the run
    // ends (a restart) or the queue closes before all are in.
    bool Push(std::uint64_t run, const float* samples, std::size_t frames);
    // Moves up to `frames` frames into `out`, oldest first; returns how many.
    std::size_t Pop(float* out, std::size_t frames);
    // Frames held.
    std::size_t Size() const;
    int Channels() const { return channels_; }
    std::uint64_t Run() const;
    // Ends every wait, now and later.
    void Close();

private:
    mutable std::mutex mutex_;
    std::condition_variable room_;
    const int channels_;
    std::vector<float> ring_;
    std::size_t capacity_;  // in frames
    std::size_t head_ = 0;  // the oldest frame
    std::size_t size_ = 0;  // frames held
    std::uint64_t run_ = 0;
    bool closed_ = false;
};

}  // namespace glimwell
