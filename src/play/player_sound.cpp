// PlayerSound: starts and pauses the output and feeds its position to the sync rule.
#include "play/player_sound.h"

#include <cmath>

#include "sound/recording_sound.h"

namespace glimwell {

// Attaching resets the lead, join and problem flags for the new output, and applies the track
// mutes kept from before.
void PlayerSound::Attach(std::unique_ptr<SoundPlayback> output) {
    output_ = std::move(output);
    leads_ = false;
    joinPending_ = false;
    problemTold_ = false;
    if (output_)
        for (SoundSource source : kSoundSources) output_->SetIncluded(source, !TrackMuted(source));
}

// Audible() can be unknown while the output opens. Unknown sets joinPending_ so the player starts
// it later; false leaves the player's clock in charge. The output starts at the sample of
// recordedMs, and start_ keeps its number.
void PlayerSound::Start(double nowMs, double recordedMs, double speed) {
    const bool wanted = output_ && !mutedAll_ && SoundAudibleAt(speed);
    const std::optional<bool> audible = output_ ? output_->Audible() : std::optional<bool>(false);
    leads_ = wanted && audible.value_or(false);
    joinPending_ = wanted && !audible;
    if (leads_) start_ = output_->Start(std::llround(recordedMs * kSoundMixRate / 1000.0), speed);
    else if (output_) output_->Pause();
    sync_.Start(nowMs, recordedMs, speed, leads_);
}

// The position is read before the sync pauses, so the sound's last report counts in pausedAt_.
void PlayerSound::Pause(double nowMs) {
    pausedAt_ = Position(nowMs);
    sync_.Pause(nowMs);
    if (output_) output_->Pause();
    leads_ = false;
    joinPending_ = false;
}

// Only reports from the latest Start (matching start_) reach the sync; reports from an earlier
// Start are ignored.
double PlayerSound::Position(double nowMs) {
    if (leads_ && output_) {
        const SoundPlayback::Progress progress = output_->Played();
        if (progress.start == start_) {
            if (progress.lost) sync_.OnSoundLost(nowMs);
            else sync_.OnSoundPosition(nowMs, progress.playedMs);
        }
    }
    return sync_.Position(nowMs);
}

bool PlayerSound::ReadyToJoin() const {
    return joinPending_ && output_ && output_->Audible().value_or(false);
}

void PlayerSound::SetTrackMuted(SoundSource source, bool muted) {
    trackMuted_[static_cast<int>(source)] = muted;
    if (output_) output_->SetIncluded(source, !muted);
}

// The flag is set only on a non-empty problem, so an output whose problem is not known yet is
// asked again on later ticks.
std::wstring PlayerSound::TakeProblem() {
    if (problemTold_ || !output_) return {};
    std::wstring problem = output_->Problem();
    if (!problem.empty()) problemTold_ = true;
    return problem;
}

}  // namespace glimwell
