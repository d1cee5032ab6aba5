// The frame spool's buffer hand-over between the GUI thread and its writer thread. Two buffers
// swap places: the GUI thread fills one while the writer writes the other, so an append never
// waits for the disk unless the buffer is over its bound.
#include "record/frame_spool.h"

#include <utility>

#include "format/frame_format.h"

namespace glimwell {

FrameSpool::FrameSpool(std::unique_ptr<SpoolTarget> target, SpoolLimits limits)
    : target_(std::move(target)), limits_(limits) {
    writer_ = std::thread([this] { WriterLoop(); });
}

FrameSpool::~FrameSpool() { StopWriter(); }

void FrameSpool::StopWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void FrameSpool::SetFailureNotice(std::function<void()> notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    failureNotice_ = std::move(notice);
}

void FrameSpool::AppendFrame(Bytes frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_) return;
    // Over the bound the disk is slower than the recording: wait for the writer rather than grow.
    // After a failure nothing is written until the user decides, so the few frames that still
    // arrive are kept in memory.
    changed_.wait(lock, [&] { return filling_.size() < limits_.maxBuffered || failure_ || stopping_; });
    if (failure_ && filling_.size() >= limits_.maxBuffered) {
        frame.clear();
        ++framesEmptied_;
    }
    filling_.insert(filling_.end(), frame.begin(), frame.end());
    filling_.insert(filling_.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    ++framesAppended_;
    if (filling_.size() >= limits_.writeThreshold && !failure_) wake_.notify_one();
}

void FrameSpool::WritePass(std::unique_lock<std::mutex>& lock) {
    while (true) {
        if (writingDone_ == writing_.size()) {
            writing_.clear();
            writingDone_ = 0;
            if (filling_.empty()) return;
            // Swapping keeps both buffers' capacity, so a steady recording allocates nothing.
            std::swap(writing_, filling_);
            changed_.notify_all();
        }
        const ByteView rest(writing_.data() + writingDone_, writing_.size() - writingDone_);
        lock.unlock();
        std::size_t written = 0;
        const std::error_code error = target_->Write(rest, written);
        lock.lock();
        writingDone_ += written;
        bytesWritten_ += written;
        if (error) {
            failure_ = error;
            return;
        }
    }
}

void FrameSpool::WriterLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto due = std::chrono::steady_clock::now() + limits_.writeInterval;
    while (!stopping_) {
        const bool woken = wake_.wait_until(lock, due, [&] {
            return stopping_ || flushRequested_ || (!failure_ && filling_.size() >= limits_.writeThreshold);
        });
        if (stopping_) break;
        if (!woken) due = std::chrono::steady_clock::now() + limits_.writeInterval;
        if (failure_ && !retry_) {
            // Waiting for the user's answer; a flush asked without retry ends at once.
            if (flushRequested_) {
                flushRequested_ = false;
                ++flushesDone_;
                changed_.notify_all();
            }
            continue;
        }
        if (retry_) {
            retry_ = false;
            lock.unlock();
            const std::error_code reopened = target_->Reopen();
            lock.lock();
            failure_ = reopened;
            failureNoticed_ = false;
        }
        const bool flushing = flushRequested_;
        if (!failure_) WritePass(lock);
        // A failure that a flush meets is answered through the flush's own result.
        if (flushing) failureNoticed_ = true;
        if (flushRequested_) {
            flushRequested_ = false;
            ++flushesDone_;
        }
        changed_.notify_all();
        if (failure_ && !failureNoticed_) {
            failureNoticed_ = true;
            if (std::function<void()> notice = failureNotice_) {
                lock.unlock();
                notice();
                lock.lock();
            }
        }
    }
}

std::error_code FrameSpool::Failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

std::error_code FrameSpool::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_ || stopping_) return failure_;
    retry_ = static_cast<bool>(failure_);
    flushRequested_ = true;
    const std::uint64_t target = flushesDone_ + 1;
    wake_.notify_all();
    changed_.wait(lock, [&] { return flushesDone_ >= target || stopping_; });
    return failure_;
}

std::error_code FrameSpool::Finish() {
    if (const std::error_code error = Flush()) return error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return failure_;
        finished_ = true;
    }
    StopWriter();
    const std::error_code closed = target_->Close();
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed && !failure_) failure_ = closed;
    return failure_;
}

void FrameSpool::Discard() {
    StopWriter();
    std::lock_guard<std::mutex> lock(mutex_);
    filling_.clear();
    writing_.clear();
    writingDone_ = 0;
    if (!finished_) {
        finished_ = true;
        target_->Close();
    }
}

std::uint64_t FrameSpool::TakeFramesEmptied() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(framesEmptied_, 0);
}

std::uint64_t FrameSpool::BytesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesWritten_;
}

std::uint64_t FrameSpool::FramesAppended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesAppended_;
}

std::size_t FrameSpool::BufferedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return filling_.size() + (writing_.size() - writingDone_);
}

}  // namespace glimwell
