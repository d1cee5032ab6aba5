// The worker threads, the bounded queue and the ordered hand-over of encoded frames.
#include "record/encoding_pipeline.h"

#include <algorithm>
#include <utility>

namespace glimwell {

// hardware_concurrency may report 0 when the core count is unknown, so the max keeps at least one
// worker.
std::size_t EncodingWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

EncodingPipeline::EncodingPipeline(FrameSink& sink, std::vector<std::unique_ptr<RegionEncoding>> encoders,
                                   std::size_t maxUnfinished)
    : sink_(sink), encoders_(std::move(encoders)), maxUnfinished_(std::max<std::size_t>(1, maxUnfinished)) {
    // Each worker holds a reference to its own element of encoders_, which is never resized after
    // this, so the reference stays valid until the destructor joins the thread.
    for (auto& encoder : encoders_) workers_.emplace_back([this, &encoder] { Work(*encoder); });
}

// Workers see stopping_ and return even with tasks still queued; their frames are never finished
// or delivered.
EncodingPipeline::~EncodingPipeline() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    taskReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void EncodingPipeline::Submit(FrameJob job) {
    // Hands the sink earlier finished frames before this call can block on a full queue below.
    DeliverFinished();
    auto shared = std::make_shared<const FrameJob>(std::move(job));
    Frame frame;
    frame.job = shared;
    std::vector<Task> tasks;
    // Twice the worker count, so with 4 workers a large region becomes up to 8 bands.
    const std::int32_t bands = static_cast<std::int32_t>(std::max<std::size_t>(1, 2 * workers_.size()));
    for (std::size_t i = 0; i < shared->regions.size(); ++i) {
        const RegionPixels& region = shared->regions[i];
        if (region.width <= 0 || region.height <= 0) continue;
        std::int32_t bandRows = region.height;
        if (workers_.size() > 1 && static_cast<std::int64_t>(region.width) * region.height >= kBandMinPixels) {
            // Example: 1920x1080 with 4 workers passes the pixel test, and ceil(1080/8) = 135 rows
            // rounds up to 144, giving tops 0, 144, ..., 1008 and a last band of 72 rows.
            bandRows = (region.height + bands - 1) / bands;
            bandRows = (bandRows + kBandRowMultiple - 1) / kBandRowMultiple * kBandRowMultiple;
        }
        // The piece index is the task's position across all regions, so pieces join in region
        // order and then top-to-bottom.
        for (std::int32_t top = 0; top < region.height; top += bandRows)
            tasks.push_back({0, tasks.size(), i, top, std::min(bandRows, region.height - top)});
    }
    frame.pieces.resize(tasks.size());
    frame.remaining = tasks.size();

    std::vector<Bytes> finished;
    {
        std::unique_lock lock(mutex_);
        // A full queue makes the caller wait for the workers; nothing is dropped.
        frameDone_.wait(lock, [this] { return unfinished_ < maxUnfinished_; });
        // The new frame goes at the back of frames_, so its number is the front's number plus the
        // count before it.
        const std::uint64_t sequence = firstSequence_ + frames_.size();
        for (Task& task : tasks) {
            task.sequence = sequence;
            tasks_.push_back(task);
        }
        // A frame with no tasks is already finished: it takes no place in the bound and can be
        // delivered right away by TakeFinished.
        if (frame.remaining > 0) ++unfinished_;
        frames_.push_back(std::move(frame));
        finished = TakeFinished();
    }
    if (!tasks.empty()) taskReady_.notify_all();
    // The sink is called outside the mutex, so workers keep encoding while it runs.
    for (Bytes& bytes : finished) sink_.AppendFrame(std::move(bytes));
}

void EncodingPipeline::DeliverFinished() {
    std::vector<Bytes> finished;
    {
        const std::lock_guard lock(mutex_);
        finished = TakeFinished();
    }
    for (Bytes& bytes : finished) sink_.AppendFrame(std::move(bytes));
}

void EncodingPipeline::Drain() {
    {
        std::unique_lock lock(mutex_);
        // Once nothing is unfinished, every queued frame has remaining zero, so the following
        // DeliverFinished hands all of them out.
        frameDone_.wait(lock, [this] { return unfinished_ == 0; });
    }
    DeliverFinished();
}

std::optional<TickFailure> EncodingPipeline::TakeFailure() {
    const std::lock_guard lock(mutex_);
    // Reading clears it, so each failure is reported once.
    return std::exchange(deliveredFailure_, std::nullopt);
}

std::vector<Bytes> EncodingPipeline::TakeFinished() {
    std::vector<Bytes> finished;
    // Stops at the first frame still encoding, which keeps later finished frames back and delivery
    // in submission order.
    while (!frames_.empty() && frames_.front().remaining == 0) {
        Frame& frame = frames_.front();
        Bytes whole;
        // One piece is moved as is; zero pieces (an empty frame) join to empty bytes.
        if (frame.pieces.size() == 1) {
            whole = std::move(frame.pieces[0]);
        } else {
            std::size_t size = 0;
            for (const Bytes& piece : frame.pieces) size += piece.size();
            whole.reserve(size);
            for (const Bytes& piece : frame.pieces) whole.insert(whole.end(), piece.begin(), piece.end());
        }
        finished.push_back(std::move(whole));
        // Only the first failure is kept until TakeFailure clears it.
        if (frame.failure && !deliveredFailure_) deliveredFailure_ = frame.failure;
        frames_.pop_front();
        // Keeps sequence - firstSequence_ as the frame's index in frames_.
        ++firstSequence_;
    }
    return finished;
}

void EncodingPipeline::Work(RegionEncoding& encoder) {
    std::unique_lock lock(mutex_);
    while (true) {
        taskReady_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        const Task task = tasks_.front();
        tasks_.pop_front();
        // The frame cannot leave frames_ while this task is outstanding, so the index is valid;
        // the copied pointer keeps the pixels alive after the lock is released.
        const std::shared_ptr<const FrameJob> job = frames_[task.sequence - firstSequence_].job;
        // Encoding runs unlocked so that workers encode side by side.
        lock.unlock();

        Bytes records;
        std::optional<TickFailure> failure;
        try {
            const RegionPixels& region = job->regions[task.region];
            encoder.Encode(region.View().Part(0, task.top, region.width, task.rows), region.x, region.y + task.top,
                           records);
        } catch (const std::bad_alloc&) {
            failure = TickFailure::OutOfMemory;
        } catch (...) {
            failure = TickFailure::EncoderFailed;
        }
        // A piece that failed part-way may end in half a record: none of it goes out.
        if (failure) records.clear();

        lock.lock();
        Frame& frame = frames_[task.sequence - firstSequence_];
        // The frame goes out without the failed piece; the controller then makes the next
        // frame carry the whole screen.
        if (failure && !frame.failure) frame.failure = failure;
        frame.pieces[task.piece] = std::move(records);
        // The last piece frees a place in the bound and wakes a waiting Submit or Drain.
        if (--frame.remaining == 0) {
            --unfinished_;
            frameDone_.notify_all();
        }
    }
}

}  // namespace glimwell
