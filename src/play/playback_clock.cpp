// PlaybackClock and PlaybackPacer: frame positions from the clock, and one tick's catch-up.
#include "play/playback_clock.h"

#include <cmath>

namespace glimwell {

void PlaybackClock::Start(double nowMs, std::int64_t nextFrame, double periodMs, double speed) {
    anchorMs_ = nowMs;
    anchorFrame_ = static_cast<double>(nextFrame);
    periodMs_ = periodMs > 0 ? periodMs : 1;
    speed_ = speed > 0 ? speed : 1;
}

double PlaybackClock::Position(double nowMs) const {
    // Before the anchor (a start set in the future) the position lies before the anchor frame.
    return anchorFrame_ + (nowMs - anchorMs_) * speed_ / periodMs_;
}

void PlaybackClock::SetSpeed(double nowMs, double speed) {
    anchorFrame_ = Position(nowMs);
    anchorMs_ = nowMs;
    if (speed > 0) speed_ = speed;
}

void PlaybackClock::Anchor(double nowMs, std::int64_t frame) {
    anchorMs_ = nowMs;
    anchorFrame_ = static_cast<double>(frame);
}

void PlaybackClock::Follow(double nowMs, double recordedMs) {
    anchorMs_ = nowMs;
    anchorFrame_ = recordedMs / periodMs_;
}

std::int64_t PlaybackClock::DueEnd(double nowMs) const {
    // A tiny tolerance: a tick that lands on a frame's time to the rounding of the clock shows it.
    return static_cast<std::int64_t>(std::floor(Position(nowMs) + 1e-9)) + 1;
}

void PlaybackPacer::Start(double nowMs, std::int64_t nextFrame, std::int64_t frameCount, double periodMs,
                          double speed) {
    clock_.Start(nowMs, nextFrame, periodMs, speed);
    next_ = nextFrame;
    count_ = frameCount;
    final_ = true;
    started_ = false;
    firstWaited_ = false;
}

void PlaybackPacer::SetCount(std::int64_t frameCount, bool final) {
    count_ = frameCount;
    final_ = final;
}

PlaybackPacer::Tick PlaybackPacer::Advance(double nowMs, const std::function<bool(std::int64_t)>& apply) {
    Tick tick;
    std::int64_t due = clock_.DueEnd(nowMs);
    if (!started_ && next_ < due && next_ < count_) {
        if (!apply(next_)) {
            firstWaited_ = true;
            return tick;
        }
        started_ = true;
        if (firstWaited_) clock_.Anchor(nowMs, next_);
        ++next_;
        ++tick.applied;
        due = clock_.DueEnd(nowMs);
    }
    while (next_ < due && next_ < count_) {
        if (!apply(next_)) return tick;
        ++next_;
        ++tick.applied;
    }
    // The last frame stays on screen for its own period before playback ends.
    tick.ended = final_ && next_ >= count_ && due > count_;
    return tick;
}

}  // namespace glimwell
