// FrameIndex: what one pass over a recording's frames entry learns, for the player: the number
// of frames (the caption's total), whether the entry is whole, access points every
// kAccessPointSpacing inflated bytes, from which any frame is reached by inflating at most
// that far instead of from the start, and for the stretch of frames between two points what
// they change (a seek reads only the stretches that later ones do not paint over). The pass runs on a worker while the player already plays
// from its own stream; the player reads the index at any time from its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "format/changed_area.h"
#include "format/frame_stream.h"
#include "format/recording_archive.h"

namespace glimwell {

// 8 MiB of inflated frames between access points: each point keeps a 32 KiB window, so the
// index costs about 4 MiB per GiB of frames (0.4 %), and reaching a frame inflates at most
// 8 MiB (tens of milliseconds).
inline constexpr std::uint64_t kAccessPointSpacing = 8u << 20;

class FrameIndex {
public:
    FrameIndex() = default;
    FrameIndex(const FrameIndex&) = delete;
    FrameIndex& operator=(const FrameIndex&) = delete;

    // Frames counted so far; the final count once Finished().
    std::uint64_t FramesCounted() const { return counted_.load(std::memory_order_acquire); }
    // True when the pass has reached the end of the entry or a problem; not after a cancel.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Why the pass ended early or what it found (a CRC mismatch); valid once Finished().
    ArchiveStatus Status() const;
    // The last access point at or before `frame`; nothing when the stream must start at the
    // beginning. The point stays valid as long as the caller holds it.
    std::shared_ptr<const AccessPoint> PointFor(std::uint64_t frame) const;
    std::size_t PointCount() const;
    // True when the pass found frame `frame` longer than a stream holds: it reads as empty,
    // and a reader after it starts at the access point the pass kept after it instead of
    // inflating the whole frame again.
    bool Oversized(std::uint64_t frame) const;
    // The stretches between access points, in order, from the first frame on: together they
    // hold at least the frames counted when the call began (the last may still grow).
    std::vector<FrameStretch> Stretches() const;
    // Bytes the index holds (points and their windows, the stretches).
    std::uint64_t MemoryBytes() const;

    // Written by the pass.
    void AddPoint(AccessPoint&& point);
    void MarkOversized(std::uint64_t frame);
    // Ends the open stretch at its `end`; the next one starts there.
    void CloseStretch(FrameStretch&& closed);
    // What the open stretch holds so far; set before the frames it holds are counted.
    void UpdateOpenStretch(const FrameStretch& open);
    void Count(std::uint64_t frames) { counted_.store(frames, std::memory_order_release); }
    void Finish(const ArchiveStatus& status);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const AccessPoint>> points_;  // by frame, ascending
    std::vector<FrameStretch> stretches_;                     // closed, by frame, ascending
    std::vector<std::uint64_t> oversized_;                    // ascending
    FrameStretch open_;                                       // after the last closed one
    ArchiveStatus status_;
    std::atomic<std::uint64_t> counted_{0};
    std::atomic<bool> finished_{false};
};

// Sees each frame the index pass reads, in order, before the frame is counted, so that whoever
// follows the pass (the player's checkpoints) needs no reading of its own. The bytes are valid
// during the call only. It may wait (the pass then waits too); it throws nothing but bad_alloc.
using IndexedFrameHook = std::function<void(ByteView frame, std::uint64_t number)>;

// The pass: reads the whole frames entry once (checking its CRC-32), counts the frames and
// records the access points, the oversized frames and what each stretch between them changes
// into `index`, handing each frame to `onFrame` on the way (an oversized one, longer than
// `maxFrameBytes`, empty, marked in the index first). Returns early, with the index not Finished, as soon as `cancel` is set,
// also in the middle of a frame that runs on for gigabytes. Never throws.
void BuildFrameIndex(const std::shared_ptr<const RecordingArchive>& archive, FrameIndex& index,
                     const std::atomic<bool>& cancel, std::uint64_t spacing = kAccessPointSpacing,
                     const IndexedFrameHook& onFrame = {}, std::size_t maxFrameBytes = kMaxFrameBytes) noexcept;

// A stream whose next frame is `frame`: started at the index's nearest access point, the
// frames between skipped unseen. Nothing when memory runs out.
std::unique_ptr<FrameStream> OpenFrameStreamAt(const std::shared_ptr<const RecordingArchive>& archive,
                                               const FrameIndex& index, std::uint64_t frame,
                                               FrameStreamOptions options = {}) noexcept;

// Frames by number for one reading thread: the next frame comes from the open stream, a later
// one by splitting forward or from a nearer access point, an earlier one from the access point
// before it. A frame the index knows as oversized is handed out empty without a read, and the
// frame after it is read from the access point there. The bytes handed out stay valid until
// the next Read. `options.cancel` ends a read early (the Read gives nothing).
class FrameCursor {
public:
    FrameCursor(std::shared_ptr<const RecordingArchive> archive, std::shared_ptr<const FrameIndex> index,
                FrameStreamOptions options = {});
    // Frame `number`; nothing beyond the last frame or at a problem (see Status).
    std::optional<StreamedFrame> Read(std::uint64_t number) noexcept;
    // Why the last Read gave nothing (None: past the end of a clean entry).
    ArchiveStatus Status() const;
    // Inflated bytes all reads so far took from the entry: what they cost.
    std::uint64_t InflatedBytes() const { return retiredBytes_ + (stream_ ? stream_->InflatedBytes() - startedAt_ : 0); }

private:
    std::shared_ptr<const RecordingArchive> archive_;
    std::shared_ptr<const FrameIndex> index_;
    FrameStreamOptions options_;
    std::unique_ptr<FrameStream> stream_;
    std::optional<StreamedFrame> last_;  // the frame handed out last, kept for a repeated Read
    ArchiveStatus failed_;
    std::uint64_t retiredBytes_ = 0;  // inflated by the streams before this one
    std::uint64_t startedAt_ = 0;     // where this stream's inflating started
};

}  // namespace glimwell
