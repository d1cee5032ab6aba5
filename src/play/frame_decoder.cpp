// FrameDecoder: the decoding worker and its bounded queue.
#include "play/frame_decoder.h"

#include <chrono>

namespace glimwell {

namespace {
// How often the worker looks again at a source whose frames are still being counted.
constexpr std::chrono::milliseconds kCountPoll{10};
}  // namespace

FrameDecoder::FrameDecoder(DecodeAheadLimits limits) : limits_(limits), pool_(limits.recycledBytes) {
    // The worker starts only in the constructor's body, once limits_ and pool_ are set.
    worker_ = std::thread([this] { Run(); });
}

FrameDecoder::~FrameDecoder() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // The generation bump makes a decode still under way drop its result when it relocks, and
        // quit_ ends the loop; join then waits for that decode to finish.
        ++generation_;
    }
    wake_.notify_all();
    worker_.join();
}

void FrameDecoder::Start(std::shared_ptr<const FrameSource> source, std::int64_t first, std::int32_t pictureWidth,
                         std::int32_t pictureHeight, Lead lead) {
    {
        std::lock_guard lock(mutex_);
        // A new generation, so a decode begun for the previous source or place is dropped on
        // return rather than queued.
        ++generation_;
        queue_.clear();
        queuedBytes_ = 0;
        source_ = std::move(source);
        lead_ = std::move(lead);
        next_ = first;
        width_ = pictureWidth;
        height_ = pictureHeight;
    }
    wake_.notify_all();
}

void FrameDecoder::Stop() {
    std::shared_ptr<const FrameSource> released;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        queue_.clear();
        queuedBytes_ = 0;
        // The source is moved to a local so that, if this was its last reference, it is destroyed
        // after the lock is released.
        released = std::move(source_);
        lead_ = {};
    }
    wake_.notify_all();
}

bool FrameDecoder::Full() const {
    // Never full while empty, so one frame is always queued even when it alone passes the byte
    // limit, and playback cannot stall.
    return !queue_.empty() && (queue_.size() >= limits_.frames || queuedBytes_ >= limits_.bytes);
}

std::optional<DecodedFrame> FrameDecoder::Take(std::int64_t index) {
    std::optional<DecodedFrame> taken;
    {
        std::lock_guard lock(mutex_);
        // Frames before the one asked for are discarded and their buffers go back to the pool; a
        // front frame after it stays queued.
        while (!queue_.empty() && queue_.front().index < index) {
            queuedBytes_ -= queue_.front().PixelBytes();
            pool_.Give(std::move(queue_.front()));
            queue_.pop_front();
        }
        if (queue_.empty() || queue_.front().index != index) return std::nullopt;
        queuedBytes_ -= queue_.front().PixelBytes();
        taken = std::move(queue_.front());
        queue_.pop_front();
    }
    // Taking makes room, so the worker may be waiting on Full.
    wake_.notify_all();
    return taken;
}

bool FrameDecoder::WellAhead() {
    std::lock_guard lock(mutex_);
    // With limits.frames at 8, four queued frames already count as well ahead.
    return !source_ || next_ >= source_->Count() || queue_.size() * 2 >= limits_.frames ||
           queuedBytes_ * 2 >= limits_.bytes;
}

void FrameDecoder::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // Complete before Count: a count read after the source became complete is final.
        const bool counting = source_ && !source_->Complete();
        // A lead is run even when next_ has reached the count.
        const bool work = source_ && (lead_ || next_ < source_->Count()) && !Full();
        if (!work) {
            // Frames still being counted arrive without a call here: look again shortly.
            if (counting && !Full()) wake_.wait_for(lock, kCountPoll);
            else wake_.wait(lock);
            continue;
        }
        // The state is copied under the lock and the work runs unlocked, so Take, Start and Stop
        // are not blocked by a slow read or decode.
        const std::uint64_t generation = generation_;
        const std::shared_ptr<const FrameSource> source = source_;
        const std::int32_t width = width_, height = height_;
        Lead lead = std::move(lead_);
        lead_ = {};
        const std::int64_t index = next_;
        lock.unlock();
        std::optional<DecodedFrame> decoded;
        try {
            if (lead) {
                // The lead can poll this to learn that Start or Stop has replaced it.
                const auto cancelled = [this, generation] {
                    std::lock_guard check(mutex_);
                    return generation_ != generation;
                };
                decoded = lead(cancelled);
            } else {
                decoded = DecodeFrame(source->Frame(index), index, width, height, &pool_);
            }
        } catch (const std::exception&) {
            // Out of memory for one frame: it is queued empty, so playback goes on.
            if (!lead) {
                // The empty frame still carries its index, so Take finds it and next_ moves past
                // it.
                decoded.emplace();
                decoded->index = index;
            }
        }
        lock.lock();
        // A result from a replaced generation is dropped, and next_ is left as Start or Stop set
        // it.
        if (generation != generation_) continue;
        // A lead's frame does not move next_.
        if (!lead) ++next_;
        if (decoded) {
            queuedBytes_ += decoded->PixelBytes();
            queue_.push_back(std::move(*decoded));
        }
    }
}

}  // namespace glimwell
