// The index pass and the index it fills.
#include "format/frame_index.h"

#include <algorithm>
#include <new>

namespace glimwell {

namespace {

// The count the caption shows is refreshed this often while the pass runs.
constexpr std::uint64_t kCountStep = 16;

}  // namespace

// Copied under the lock, because the pass writes it in Finish.
ArchiveStatus FrameIndex::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::shared_ptr<const AccessPoint> FrameIndex::PointFor(std::uint64_t frame) const {
    std::lock_guard lock(mutex_);
    // upper_bound finds the first point after `frame`, and the one before it is the last at or
    // before. Example: points at 120 and 300 give 120 for frame 250 and nothing for frame 50.
    const auto after = std::upper_bound(points_.begin(), points_.end(), frame,
                                        [](std::uint64_t f, const auto& point) { return f < point->frame; });
    if (after == points_.begin()) return nullptr;
    return *(after - 1);
}

std::size_t FrameIndex::PointCount() const {
    std::lock_guard lock(mutex_);
    return points_.size();
}

bool FrameIndex::Oversized(std::uint64_t frame) const {
    std::lock_guard lock(mutex_);
    // binary_search relies on MarkOversized keeping the list ascending.
    return std::binary_search(oversized_.begin(), oversized_.end(), frame);
}

void FrameIndex::MarkOversized(std::uint64_t frame) {
    std::lock_guard lock(mutex_);
    // Only numbers above the last are appended, so a repeat is dropped and the order holds.
    if (oversized_.empty() || oversized_.back() < frame) oversized_.push_back(frame);
}

// The closed stretches and the open one are copied under one lock, so the caller gets one
// consistent picture even while the pass goes on. The open stretch is always last.
std::vector<FrameStretch> FrameIndex::Stretches() const {
    std::lock_guard lock(mutex_);
    std::vector<FrameStretch> stretches;
    stretches.reserve(stretches_.size() + 1);
    stretches.insert(stretches.end(), stretches_.begin(), stretches_.end());
    stretches.push_back(open_);
    return stretches;
}

// An estimate built from capacities, not from sizes in use.
std::uint64_t FrameIndex::MemoryBytes() const {
    std::lock_guard lock(mutex_);
    std::uint64_t bytes = points_.capacity() * sizeof(points_[0]);
    for (const auto& point : points_) bytes += sizeof(AccessPoint) + point->window.capacity() + 32;
    bytes += stretches_.capacity() * sizeof(FrameStretch);
    for (const FrameStretch& stretch : stretches_)
        bytes += stretch.changes.Touched().capacity() * sizeof(PixelRect) +
                 stretch.changes.Painted().capacity() * sizeof(PaintedRect);
    return bytes;
}

void FrameIndex::AddPoint(AccessPoint&& point) {
    // Built before the lock is taken, so the allocation does not hold up readers. A reader holding
    // a point keeps it alive.
    auto shared = std::make_shared<const AccessPoint>(std::move(point));
    std::lock_guard lock(mutex_);
    points_.push_back(std::move(shared));
}

void FrameIndex::CloseStretch(FrameStretch&& closed) {
    std::lock_guard lock(mutex_);
    stretches_.push_back(std::move(closed));
    // The next open stretch starts empty where the closed one ended.
    open_ = FrameStretch{stretches_.back().end, stretches_.back().end, {}};
}

void FrameIndex::UpdateOpenStretch(const FrameStretch& open) {
    // Copied before the lock, so copying the change lists does not block readers.
    FrameStretch copy = open;
    std::lock_guard lock(mutex_);
    open_ = std::move(copy);
}

void FrameIndex::Finish(const ArchiveStatus& status) {
    {
        std::lock_guard lock(mutex_);
        status_ = status;
    }
    // The release store comes after the status is written. A reader that sees Finished() through
    // the acquire load then reads the final status.
    finished_.store(true, std::memory_order_release);
}

void BuildFrameIndex(const std::shared_ptr<const RecordingArchive>& archive, FrameIndex& index,
                     const std::atomic<bool>& cancel, std::uint64_t spacing,
                     const IndexedFrameHook& onFrame, std::size_t maxFrameBytes) noexcept {
    try {
        // A stretch ends where a point starts: a seek reads a stretch from its point on.
        FrameStretch open;
        FrameStreamOptions options;
        options.maxFrameBytes = maxFrameBytes;
        options.pointSpacing = spacing;
        // `open` receives the frames before the point, is closed at the point's frame, and a fresh
        // stretch starts there. The point is added after the stretch is closed.
        options.onAccessPoint = [&](AccessPoint&& point) {
            // The point comes before its first frame is handed out: `open` holds the frames before it.
            open.end = point.frame;
            const std::uint64_t next = point.frame;
            index.CloseStretch(std::move(open));
            open = FrameStretch{next, next, {}};
            index.AddPoint(std::move(point));
        };
        options.cancel = &cancel;
        FrameStream stream(archive, std::move(options));
        std::uint64_t frames = 0;
        while (!cancel.load(std::memory_order_relaxed)) {
            const std::optional<StreamedFrame> frame = stream.Next();
            // A cancel returns without Finish, leaving the index unfinished, as the header
            // promises.
            if (!frame && stream.Cancelled()) return;
            if (!frame) {
                // The open stretch is published before the count, so Stretches always covers the
                // frames counted.
                index.UpdateOpenStretch(open);
                index.Count(frames);
                index.Finish(stream.Status());
                return;
            }
            // Marked before it is counted: no reader asks for it before it knows.
            if (frame->oversized) index.MarkOversized(frame->number);
            if (onFrame) onFrame(frame->bytes, frame->number);
            open.changes.AddFrame(frame->bytes, frame->number);
            open.end = frame->number + 1;
            // Publishing every kCountStep frames keeps locking cheap. The stretch goes first and
            // the count second, for the same reason as at the end.
            if (++frames % kCountStep == 0) {
                index.UpdateOpenStretch(open);
                index.Count(frames);
            }
        }
    } catch (const std::bad_alloc&) {
        index.Finish(ArchiveStatus{ArchiveProblem::OutOfMemory, {}});
    }
}

std::unique_ptr<FrameStream> OpenFrameStreamAt(const std::shared_ptr<const RecordingArchive>& archive,
                                               const FrameIndex& index, std::uint64_t frame,
                                               FrameStreamOptions options) noexcept {
    try {
        const std::shared_ptr<const AccessPoint> point = index.PointFor(frame);
        // Without a point at or before `frame`, the stream starts at the entry's beginning, and
        // SkipTo then passes the frames up to `frame` unseen.
        auto stream = point ? std::make_unique<FrameStream>(archive, *point, std::move(options))
                            : std::make_unique<FrameStream>(archive, std::move(options));
        stream->SkipTo(frame);
        return stream;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FrameCursor::FrameCursor(std::shared_ptr<const RecordingArchive> archive, std::shared_ptr<const FrameIndex> index,
                         FrameStreamOptions options)
    : archive_(std::move(archive)), index_(std::move(index)), options_(std::move(options)) {}

std::optional<StreamedFrame> FrameCursor::Read(std::uint64_t number) noexcept {
    failed_ = {};
    // Reading the same number again returns the kept frame without touching the stream.
    if (last_ && last_->number == number) return last_;
    last_.reset();
    // A known oversized frame is handed out empty without a read.
    if (index_->Oversized(number)) {
        // Read once by the index pass; it would only be skipped again.
        StreamedFrame skipped;
        skipped.number = number;
        skipped.oversized = true;
        return skipped;
    }
    // Forward within one spacing of access points: splitting on costs less than a new start.
    // A stream still inside an oversized frame starts again at the point after it.
    const std::shared_ptr<const AccessPoint> point = index_->PointFor(number);
    // Continuing the open stream is chosen only when it has not passed `number` and no access
    // point lies ahead of its position. Example: a stream at 100 with a point at 150 and a request
    // for 200 reopens at 150. A stream standing on the point while still skipping an oversized
    // frame also reopens.
    const bool reachable = stream_ && !stream_->Ended() && stream_->NextFrame() <= number &&
                           (!point || point->frame < stream_->NextFrame() ||
                            (point->frame == stream_->NextFrame() && !stream_->Skipping()));
    if (!reachable) {
        // Credits what the old stream inflated before it is dropped.
        if (stream_) retiredBytes_ += stream_->InflatedBytes() - startedAt_;
        stream_.reset();  // one buffer at a time
        const std::shared_ptr<const AccessPoint> from = index_->PointFor(number);
        // The new stream's inflating begins at the point's inflated offset. Subtracting
        // `startedAt_` in InflatedBytes counts only what this cursor inflated.
        startedAt_ = from ? from->inflatedOffset : 0;
        stream_ = OpenFrameStreamAt(archive_, *index_, number, options_);
        if (!stream_) {
            failed_.problem = ArchiveProblem::OutOfMemory;
            return std::nullopt;
        }
    } else if (!stream_->SkipTo(number)) {
        failed_ = stream_->Status();
        return std::nullopt;
    }
    last_ = stream_->Next();
    // Nothing past the end or at a problem; Status tells which.
    if (!last_) failed_ = stream_->Status();
    return last_;
}

ArchiveStatus FrameCursor::Status() const { return failed_; }

}  // namespace glimwell
