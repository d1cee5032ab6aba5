// PlaybackQueue: a ring of frames under one lock.
#include "sound/playback_queue.h"

#include <algorithm>

namespace glimwell {

// Holds frames in a fixed ring under one mutex. Push is the only call that waits: it blocks on
// room_ until space frees, the run changes or the queue closes. Pop never waits and wakes writers
// whenever it removes frames. Restart empties the ring and changes the run, so a waiting Push of
// an older run returns false.
PlaybackQueue::PlaybackQueue(std::size_t capacity, int channels)
    : channels_(std::max(channels, 1)),
      ring_(std::max<std::size_t>(capacity, 1) * static_cast<std::size_t>(channels_)),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

void PlaybackQueue::Restart(std::uint64_t run) {
    std::lock_guard lock(mutex_);
    head_ = 0;
    size_ = 0;
    run_ = run;
    room_.notify_all();
}

bool PlaybackQueue::Push(std::uint64_t run, const float* samples, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    std::unique_lock lock(mutex_);
    std::size_t done = 0;
    while (done < frames) {
        // The wait also ends on a restart or a close, so a writer of an old run is not left
        // blocked on a queue that was emptied.
        room_.wait(lock, [&] { return closed_ || run_ != run || size_ < capacity_; });
        if (closed_ || run_ != run) return false;
        const std::size_t tail = (head_ + size_) % capacity_;
        // Each copy stops at the free room and at the ring's end. For example, capacity 8, head 6
        // and size 1 give tail 7, so one frame goes in before the loop wraps to slot 0.
        const std::size_t n = std::min({frames - done, capacity_ - size_, capacity_ - tail});
        std::copy_n(samples + done * channels, n * channels, ring_.begin() + static_cast<std::ptrdiff_t>(tail * channels));
        size_ += n;
        done += n;
    }
    return true;
}

std::size_t PlaybackQueue::Pop(float* out, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(frames, size_);
    // The held frames may wrap past the ring's end: the first copy runs to the end, the second
    // from slot 0.
    const std::size_t first = std::min(n, capacity_ - head_);
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_ * channels), first * channels, out);
    std::copy_n(ring_.begin(), (n - first) * channels, out + first * channels);
    head_ = (head_ + n) % capacity_;
    size_ -= n;
    if (n > 0) room_.notify_all();
    return n;
}

std::size_t PlaybackQueue::Size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

std::uint64_t PlaybackQueue::Run() const {
    std::lock_guard lock(mutex_);
    return run_;
}

void PlaybackQueue::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    room_.notify_all();
}

}  // namespace glimwell
