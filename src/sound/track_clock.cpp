// Placing packets on the track by their capture instants.
#include "sound/track_clock.h"

#include <algorithm>
#include <limits>

namespace glimwell {

namespace {
// Marks a run that has not ended yet; as an end it is later than any instant, so every later
// packet falls inside that run.
constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();
}

// Ticks per second and channels are raised to at least 1, so the divisions by them below never
// divide by zero.
TrackClock::TrackClock(std::int64_t ticksPerSecond, std::uint16_t channels, std::uint32_t rate,
                       std::int64_t toleranceFrames)
    : ticksPerSecond_(ticksPerSecond > 0 ? ticksPerSecond : 1), channels_(channels ? channels : 1), rate_(rate),
      tolerance_(toleranceFrames) {}

std::int64_t TrackClock::TicksToFrames(std::int64_t ticks) const {
    // Whole seconds first, so that the product stays far from overflow for any length.
    const std::int64_t seconds = ticks / ticksPerSecond_;
    const std::int64_t rest = ticks % ticksPerSecond_;
    // For example, with 10,000,000 ticks per second at 48000 Hz, 15,000,000 ticks is 1 second plus
    // 5,000,000 ticks, so 48000 + 24000 = 72000 frames; parts of a frame are cut off toward zero.
    return seconds * rate_ + rest * rate_ / ticksPerSecond_;
}

// The inverse of TicksToFrames, built the same way: 72000 frames at 48000 Hz is 1 second plus
// 24000 frames, so 15,000,000 ticks.
std::int64_t TrackClock::FramesToTicks(std::int64_t frames) const {
    const std::int64_t seconds = frames / rate_;
    const std::int64_t rest = frames % rate_;
    return seconds * ticksPerSecond_ + rest * ticksPerSecond_ / rate_;
}

void TrackClock::BeginRun(std::int64_t ticks, std::int64_t position) {
    // A run still open when the next one begins is ended at the new start, so runs never overlap.
    if (!runs_.empty() && runs_.back().end == kOpen) runs_.back().end = ticks;
    runs_.push_back(Run{ticks, kOpen, position});
}

void TrackClock::EndRun(std::int64_t ticks, std::int64_t position) {
    // Ends only an open run, so a second EndRun, or one before any BeginRun, changes nothing.
    if (runs_.empty() || runs_.back().end != kOpen) return;
    Run& run = runs_.back();
    // For example, a run from tick 0 at frame 0 that ends with position 48000 reaches its position
    // at 10,000,000 ticks. Called with ticks 20,000,000, it ends there; a position behind the
    // run's own gives an empty run.
    const std::int64_t reach = run.start + FramesToTicks(std::max<std::int64_t>(0, position - run.position));
    run.end = std::max(run.start, std::min(ticks, reach));
}

std::int64_t TrackClock::PositionAt(std::int64_t ticks) const {
    if (runs_.empty()) return 0;
    const Run& run = runs_.back();
    // Only the last run counts; past its end the position stays at the frame where it ended.
    const std::int64_t at = std::min(ticks, run.end);
    return run.position + TicksToFrames(std::max<std::int64_t>(0, at - run.start));
}

// A packet may cross run boundaries: each run it overlaps gets its own slice, and frames between
// runs are never written. Trailing samples short of a whole frame are ignored.
void TrackClock::Place(std::int64_t ticks, std::span<const float> samples, TrackSink& out) {
    const std::int64_t frames = static_cast<std::int64_t>(samples.size() / channels_);
    if (frames == 0) return;
    const std::int64_t packetEnd = ticks + FramesToTicks(frames);
    for (const Run& run : runs_) {
        if (run.end <= ticks || run.start >= packetEnd) continue;
        // The part of the packet inside this run.
        const std::int64_t first = run.start > ticks ? std::min(frames, TicksToFrames(run.start - ticks)) : 0;
        const std::int64_t last = run.end < packetEnd ? std::min(frames, TicksToFrames(run.end - ticks)) : frames;
        if (last <= first) continue;
        const std::int64_t position = run.position + TicksToFrames(ticks - run.start) + first;
        WriteAt(position, samples.subspan(static_cast<std::size_t>(first * channels_),
                                          static_cast<std::size_t>((last - first) * channels_)),
                out);
    }
}

void TrackClock::WriteAt(std::int64_t position, std::span<const float> samples, TrackSink& out) {
    std::int64_t frames = static_cast<std::int64_t>(samples.size() / channels_);
    // For example, with 1000 frames written and tolerance 240: position 1300 gets 300 frames of
    // silence first, 1100 is written at 1000 unchanged, and 700 loses its first 300 frames, or all
    // of the packet if it holds no more.
    if (position > written_ + tolerance_) {
        out.Silence(position - written_);
        written_ = position;
    } else if (position < written_ - tolerance_) {
        const std::int64_t overlap = written_ - position;
        if (overlap >= frames) return;
        samples = samples.subspan(static_cast<std::size_t>(overlap * channels_));
        frames -= overlap;
    }
    out.Samples(samples);
    written_ += frames;
}

void TrackClock::FillTo(std::int64_t position, TrackSink& out) {
    // Never goes back: a position already written adds nothing.
    if (position <= written_) return;
    out.Silence(position - written_);
    written_ = position;
}

}  // namespace glimwell
