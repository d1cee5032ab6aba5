// The frames between the index pass and the checkpoint pass, and who waits for whom.
#include "play/frame_hand_off.h"

#include <chrono>

namespace glimwell {

namespace {

// A taker waiting for the pass looks at its stop flag this often.
constexpr auto kStopPoll = std::chrono::milliseconds(10);

}  // namespace

std::size_t FrameHandOff::Cost(std::size_t frameBytes) {
    // What keeping a frame takes besides its bytes counts too: a recording of empty frames
    // (delimiters only) would otherwise keep millions of them.
    return frameBytes + sizeof(Kept);
}

void FrameHandOff::Give(ByteView frame, std::uint64_t number) {
    std::unique_lock lock(mutex_);
    const std::size_t cost = Cost(frame.size());
    const auto fits = [&] { return kept_.empty() || bytes_ + cost <= maxBytes_; };
    changed_.wait(lock, [&] { return fits() || !taking_ || ended_; });
    if (followed_ && fits()) {
        kept_.push_back(Kept{number, Bytes(frame.begin(), frame.end())});
        bytes_ += cost;
    }
    given_ = number + 1;
    changed_.notify_all();
}

void FrameHandOff::End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::optional<Bytes> FrameHandOff::Take(std::uint64_t number, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    taking_ = true;
    while (given_ <= number && !ended_ && !stop.load()) changed_.wait_for(lock, kStopPoll);
    while (!kept_.empty() && kept_.front().number < number) {
        bytes_ -= Cost(kept_.front().bytes.size());
        kept_.pop_front();
    }
    std::optional<Bytes> taken;
    if (!kept_.empty() && kept_.front().number == number) {
        taken = std::move(kept_.front().bytes);
        bytes_ -= Cost(taken->size());
        kept_.pop_front();
    }
    changed_.notify_all();
    return taken;
}

void FrameHandOff::Follow() {
    std::lock_guard lock(mutex_);
    followed_ = true;
    taking_ = true;
}

bool FrameHandOff::Reached(std::uint64_t number) const {
    std::lock_guard lock(mutex_);
    return given_ > number || ended_;
}

void FrameHandOff::Pause() {
    std::lock_guard lock(mutex_);
    taking_ = false;
    changed_.notify_all();
}

std::size_t FrameHandOff::KeptBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

}  // namespace glimwell
