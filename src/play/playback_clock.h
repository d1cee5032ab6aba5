// PlaybackClock and PlaybackPacer: which frames are due at a moment of playback, so that the
// time played follows the recorded time at the chosen speed whatever the timer does. The timer
// only wakes the player; the clock decides. A late wake-up applies every frame that came due
// meanwhile, in order, and the picture is painted once. The clock starts with the first frame
// shown.
#pragma once

#include <cstdint>
#include <functional>

namespace glimwell {

// The playback speeds that Up and Down step through; 1x is the one a player opens with.
inline constexpr double kPlaybackSpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0};
inline constexpr int kNormalSpeedIndex = 2;
inline constexpr int kSpeedCount = static_cast<int>(sizeof kPlaybackSpeeds / sizeof kPlaybackSpeeds[0]);

class PlaybackClock {
public:
    // From `nowMs` on, frame `nextFrame` (0-based) is due at once and each later frame one
    // period / speed after the one before.
    void Start(double nowMs, std::int64_t nextFrame, double periodMs, double speed);
    // Keeps the position reached at `nowMs` and goes on at `speed`.
    void SetSpeed(double nowMs, double speed);
    // Frame `frame` is due at `nowMs`; the period and the speed stay.
    void Anchor(double nowMs, std::int64_t frame);
    // The recorded time `recordedMs` is reached at `nowMs`: another clock (the sound's) leads.
    void Follow(double nowMs, double recordedMs);
    // The frames [0, DueEnd) are due at `nowMs`.
    std::int64_t DueEnd(double nowMs) const;
    double Speed() const { return speed_; }

private:
    double Position(double nowMs) const;

    double anchorMs_ = 0;
    double anchorFrame_ = 0;
    double periodMs_ = 1;
    double speed_ = 1;
};

// One playback tick's work over a PlaybackClock.
class PlaybackPacer {
public:
    // What a tick did: frames applied to the picture, and whether the last frame has been shown
    // and its period has passed (playback ends).
    struct Tick {
        std::int64_t applied = 0;
        bool ended = false;
    };

    // Playback of `frameCount` frames, the next to show being `nextFrame`, due at `nowMs`. The
    // clock starts when that frame is shown: a first frame that is not ready in time delays
    // playback rather than hurrying through the frames due meanwhile.
    void Start(double nowMs, std::int64_t nextFrame, std::int64_t frameCount, double periodMs, double speed);
    // The frames counted so far while the recording is still being counted (`final` false):
    // playback does not end at the last of them but waits for more, as for a frame not decoded
    // yet. With `final` true the count is the recording's own.
    void SetCount(std::int64_t frameCount, bool final);
    void SetSpeed(double nowMs, double speed) { clock_.SetSpeed(nowMs, speed); }
    // Playback stands at `recordedMs` now (SoundSync's position): the frames due are those
    // at or before it, the first frame after a Start too. The sound does not wait for the
    // picture, so neither does a first frame decoded late: the frames due meanwhile follow it.
    void Follow(double nowMs, double recordedMs) { clock_.Follow(nowMs, recordedMs); }
    // Applies every frame due at `nowMs` in order through `apply`, which gets the frame's index
    // and returns false when that frame is not ready yet (the rest wait for the next tick).
    Tick Advance(double nowMs, const std::function<bool(std::int64_t)>& apply);
    std::int64_t NextFrame() const { return next_; }
    double Speed() const { return clock_.Speed(); }

private:
    PlaybackClock clock_;
    std::int64_t next_ = 0;
    std::int64_t count_ = 0;
    bool final_ = true;
    bool started_ = false;      // the first frame since Start has been shown
    bool firstWaited_ = false;  // it was due before it was decoded
};

}  // namespace glimwell
