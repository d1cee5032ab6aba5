// TrackClock: the one clock of picture and sound. Each captured packet is placed on its track
// by the instant the device stamped on it (QPC ticks), not by counting the samples the device
// delivered: a gap before a packet is filled with silence, a packet that overlaps what is
// already written loses the overlap. So a device clock that runs fast or slow, a late, lost or
// repeated packet, or a device that vanishes for a while never moves the sound away from the
// picture. The recording's runs (Start to Pause, Resume to Pause or Stop) map instants to track
// positions; a pause cuts sound where the picture was cut and Resume joins it where the picture
// goes on, so pauses leave neither gap nor drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace glimwell {

// Where the placed samples go: the track's encoder, or a stand-in in tests.
class TrackSink {
public:
    virtual ~TrackSink() = default;
    virtual void Silence(std::int64_t frames) = 0;
    virtual void Samples(std::span<const float> interleaved) = 0;
};

// Placement errors up to this many frames (5 ms at 48 kHz) are left alone, so that the jitter of
// device timestamps does not cut or pad every packet; the sound stays within this of its place,
// and a lost packet of 10 ms is still a gap.
inline constexpr std::int64_t kPlacementToleranceFrames = 240;

class TrackClock {
public:
    TrackClock(std::int64_t ticksPerSecond, std::uint16_t channels, std::uint32_t rate = 48000,
               std::int64_t toleranceFrames = kPlacementToleranceFrames);

    // A run begins at `ticks`, the track frame `position` belonging to that instant.
    void BeginRun(std::int64_t ticks, std::int64_t position);
    // The open run ends where it reaches track frame `position`, or at `ticks` if that is sooner.
    void EndRun(std::int64_t ticks, std::int64_t position);
    // Places a packet of interleaved samples whose first frame was captured at `ticks`. Samples
    // captured outside every run (while paused, before Start) are dropped.
    void Place(std::int64_t ticks, std::span<const float> samples, TrackSink& out);
    // Silence up to track frame `position` (the end of the recording, or of a device gone).
    void FillTo(std::int64_t position, TrackSink& out);

    // Frames handed to the sink so far.
    std::int64_t Written() const { return written_; }
    // The track frame that belongs to `ticks` in the open run; 0 before the first run.
    std::int64_t PositionAt(std::int64_t ticks) const;

private:
    struct Run {
        std::int64_t start;
        std::int64_t end;  // INT64_MAX while open
        std::int64_t position;
    };
    std::int64_t TicksToFrames(std::int64_t ticks) const;
    std::int64_t FramesToTicks(std::int64_t frames) const;
    void WriteAt(std::int64_t position, std::span<const float> samples, TrackSink& out);

    std::int64_t ticksPerSecond_;
    std::uint16_t channels_;
    std::uint32_t rate_;
    std::int64_t tolerance_;
    std::vector<Run> runs_;
    std::int64_t written_ = 0;
};

}  // namespace glimwell
