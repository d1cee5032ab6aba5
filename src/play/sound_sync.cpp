// SoundSync: the sound device's position as playback's clock, the wall clock where there is none.
#include "play/sound_sync.h"

#include <algorithm>

namespace glimwell {

namespace {
// Between two reports of the device the position runs on by the wall clock, but only this far:
// a device that reports nothing new (an underrun) holds the picture where the sound is, until
// kSoundStallMs says it will not come back soon.
constexpr double kSoundExtrapolateMs = 50;
}  // namespace

bool SoundAudibleAt(double speed) { return speed >= kSoundMinSpeed && speed <= kSoundMaxSpeed; }

void SoundSync::Start(double nowMs, double recordedMs, double speed, bool sound) {
    startMs_ = nowMs;
    startRecorded_ = recordedMs;
    speed_ = speed > 0 ? speed : 1;
    sound_ = sound && SoundAudibleAt(speed_);
    paused_ = false;
    heardAtMs_.reset();
    heardPlayedMs_ = 0;
    wallFromMs_.reset();
}

void SoundSync::Pause(double nowMs) {
    if (paused_) return;
    startRecorded_ = Position(nowMs);
    startMs_ = nowMs;
    paused_ = true;
    heardAtMs_.reset();
    wallFromMs_.reset();
}

void SoundSync::OnSoundPosition(double nowMs, double playedMs) {
    if (!sound_ || paused_ || wallFromMs_) return;
    // Only a position that moved counts as heard: a device that starts reports zero for a while.
    if (playedMs <= heardPlayedMs_) return;
    heardAtMs_ = nowMs;
    heardPlayedMs_ = playedMs;
}

void SoundSync::OnSoundLost(double nowMs) {
    if (!sound_ || paused_ || wallFromMs_) return;
    wallFromRecorded_ = Position(nowMs);
    wallFromMs_ = nowMs;
}

double SoundSync::WallPosition(double nowMs) const {
    if (wallFromMs_) return wallFromRecorded_ + std::max(0.0, nowMs - *wallFromMs_) * speed_;
    return startRecorded_ + std::max(0.0, nowMs - startMs_) * speed_;
}

double SoundSync::Position(double nowMs) const {
    if (paused_) return startRecorded_;
    if (!sound_ || wallFromMs_) return WallPosition(nowMs);
    if (!heardAtMs_) {
        // The picture holds the frame it shows until the sound is heard, or the grace runs out.
        const double waited = nowMs - startMs_;
        return startRecorded_ + std::max(0.0, waited - kSoundStartGraceMs) * speed_;
    }
    const double since = std::max(0.0, nowMs - *heardAtMs_);
    const double ahead = since <= kSoundStallMs ? std::min(since, kSoundExtrapolateMs) : kSoundExtrapolateMs + (since - kSoundStallMs);
    return startRecorded_ + (heardPlayedMs_ + ahead) * speed_;
}

bool SoundSync::SoundDriven(double nowMs) const {
    return sound_ && !paused_ && !wallFromMs_ && heardAtMs_ && nowMs - *heardAtMs_ <= kSoundStallMs;
}

}  // namespace glimwell
