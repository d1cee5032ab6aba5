// SoundSync: where in the recording playback stands at a moment, for the pacer to show the frame
// due there. While sound plays, the sound device's position is the clock, so the picture follows
// what is heard whatever the device's clock does; without sound (muted, a speed the sound is not
// stretched to, no device, a device that stalls or a track that ended) the wall clock runs on from
// where the sound left it.
#pragma once

#include <cstdint>
#include <optional>

namespace glimwell {

// The speeds the sound is time-stretched to, keeping its pitch; outside them it is muted.
inline constexpr double kSoundMinSpeed = 0.5;
inline constexpr double kSoundMaxSpeed = 2.0;
bool SoundAudibleAt(double speed);

// How long a started sound may take to be heard before the wall clock takes over: the picture
// holds the frame shown meanwhile, so the first sound heard is that frame's.
inline constexpr double kSoundStartGraceMs = 250;
// How long the device's position may stand still while it should play before the wall clock
// takes over (an unplugged device, an underrun that lasts).
inline constexpr double kSoundStallMs = 200;

class SoundSync {
public:
    // Playback from `recordedMs` on at `speed`, from `nowMs` (Play, a seek, a speed change). With
    // `sound`, the sound restarts at that place and its position, once reported, drives.
    void Start(double nowMs, double recordedMs, double speed, bool sound);
    // Stops at the place reached; Start resumes from Position().
    void Pause(double nowMs);
    // The device has played `playedMs` of output since the last Start (its samples / rate).
    void OnSoundPosition(double nowMs, double playedMs);
    // The sound ran out (the track ended) or failed: the wall clock goes on from here.
    void OnSoundLost(double nowMs);

    // The recorded time reached at `nowMs`.
    double Position(double nowMs) const;
    bool Paused() const { return paused_; }
    // True while the sound's position is the clock.
    bool SoundDriven(double nowMs) const;

private:
    double WallPosition(double nowMs) const;

    double startMs_ = 0;        // when Start ran
    double startRecorded_ = 0;  // the recorded time it started from
    double speed_ = 1;
    bool sound_ = false;
    bool paused_ = true;
    std::optional<double> heardAtMs_;     // when the device last reported a position that moved
    double heardPlayedMs_ = 0;            // that position
    // Where the wall clock took over from the sound: recorded time and moment.
    std::optional<double> wallFromMs_;
    double wallFromRecorded_ = 0;
};

}  // namespace glimwell
