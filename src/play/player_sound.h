// PlayerSound: the sound of the recording the player shows: its output (SoundPlayback), the sync
// rule over the output's position (SoundSync) and the mutes. The player starts it wherever
// playback starts (Play, the frame of a seek, a speed change) and asks it each tick where
// playback stands; while the sound leads, the picture follows it. A sound that cannot be heard
// (none, no device, muted, a speed it is not stretched to) leaves the player's own clock in
// charge. Used on the window's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "play/sound_sync.h"
#include "sound/sound_playback.h"

namespace glimwell {

class PlayerSound {
public:
    // The sound of the recording now shown; nothing for none. Mutes of tracks carry over.
    void Attach(std::unique_ptr<SoundPlayback> output);
    void Detach() { output_.reset(); leads_ = false; joinPending_ = false; }

    // Playback runs from recorded time `recordedMs` at `speed` from `nowMs` on.
    void Start(double nowMs, double recordedMs, double speed);
    // Playback stops; the sound at once.
    void Pause(double nowMs);
    // Where playback stands at `nowMs`, by the sound's position while it leads.
    double Position(double nowMs);
    // True while the sound leads: the picture follows Position().
    bool Leads() const { return leads_; }
    // Where the last Pause stopped, in recorded time.
    double PausedAt() const { return pausedAt_; }
    // A Start came while the sound was still opening and it can now be heard: the player starts
    // it again where it stands.
    bool ReadyToJoin() const;

    bool Has(SoundSource source) const { return output_ && output_->Has(source); }
    bool MutedAll() const { return mutedAll_; }
    bool TrackMuted(SoundSource source) const { return trackMuted_[static_cast<int>(source)]; }
    // Muting all stops the sound at the next Start, which the caller makes.
    void SetMutedAll(bool muted) { mutedAll_ = muted; }
    void SetTrackMuted(SoundSource source, bool muted);

    // Why the sound could not be read, the first time it is known for this recording; empty
    // otherwise.
    std::wstring TakeProblem();

private:
    std::unique_ptr<SoundPlayback> output_;
    SoundSync sync_;
    std::uint64_t start_ = 0;  // the output's number for the last Start
    bool leads_ = false;
    bool joinPending_ = false;
    double pausedAt_ = 0;
    bool mutedAll_ = false;
    bool trackMuted_[2] = {false, false};
    bool problemTold_ = false;
};

}  // namespace glimwell
