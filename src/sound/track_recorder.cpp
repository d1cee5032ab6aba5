// The track's worker: commands in order, placement, encoding and writing.
#include "sound/track_recorder.h"

#include <algorithm>

namespace glimwell {

TrackRecorder::TrackRecorder(std::unique_ptr<TrackTarget> target, std::unique_ptr<OpusTrackEncoder> encoder,
                             std::int64_t ticksPerSecond)
    : target_(std::move(target)), encoder_(std::move(encoder)), channels_(encoder_->Channels()),
      clock_(ticksPerSecond, channels_) {
    // The header pages go out first, so even a track killed at once can be read.
    pending_ = encoder_->TakePages();
    // The worker starts only after the header is pending, and writes it with its first batch.
    worker_ = std::thread([this] { Run(); });
}

TrackRecorder::~TrackRecorder() {
    {
        std::lock_guard lock(mutex_);
        // The worker still places any commands that wait before it returns, but nothing finishes
        // the track here.
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void TrackRecorder::Push(std::int64_t ticks, std::vector<float> samples) {
    bool batch;
    {
        std::lock_guard lock(mutex_);
        if (finished_ || queuedPackets_ >= kMaxQueuedPackets) return;
        ++queuedPackets_;
        commands_.push_back(Command{Command::Packet, ticks, 0, std::move(samples)});
        // Wakes the worker only as the count reaches the batch size, not for each packet after it,
        // which it has already been told about.
        batch = queuedPackets_ == kBatchPackets;
    }
    if (batch) wake_.notify_one();
}

void TrackRecorder::BeginRun(std::int64_t ticks, std::int64_t position) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(Command{Command::Begin, ticks, position, {}});
        urgent_ = true;
    }
    wake_.notify_one();
}

void TrackRecorder::EndRun(std::int64_t ticks, std::int64_t position) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(Command{Command::End, ticks, position, {}});
        urgent_ = true;
    }
    wake_.notify_one();
}

std::error_code TrackRecorder::Finish(std::int64_t position) {
    std::unique_lock lock(mutex_);
    // After the track is finished no command is queued, and the wait below ends at once because
    // the worker cleared the queue.
    if (!finished_) commands_.push_back(Command{Command::Finish, 0, position, {}});
    urgent_ = true;
    wake_.notify_one();
    done_.wait(lock, [&] { return finished_ && commands_.empty(); });
    return failure_;
}

void TrackRecorder::SetFailureNotice(std::function<void()> notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

std::error_code TrackRecorder::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::uint64_t TrackRecorder::BytesWritten() const {
    std::lock_guard lock(mutex_);
    return bytesWritten_;
}

std::error_code TrackRecorder::Retry() {
    std::unique_lock lock(mutex_);
    failure_.clear();
    failureNoticed_ = false;
    // Runs on the caller's thread, with the same lock as the worker.
    WritePending(lock);
    return failure_;
}

void TrackRecorder::WritePending(std::unique_lock<std::mutex>& lock) {
    if (pending_.empty() || failure_) return;
    Bytes bytes;
    bytes.swap(pending_);
    // The lock is dropped during the write, so Push and the run commands never wait on the file;
    // pending_ meanwhile collects only new pages.
    lock.unlock();
    std::size_t written = 0;
    const std::error_code error = target_->Write(bytes, written);
    lock.lock();
    bytesWritten_ += written;
    if (!error) return;
    // The rest is kept for a retry, in front of what came meanwhile.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(written, bytes.size())));
    // For example, 100 bytes of which 40 reached the file, with 20 new bytes meanwhile, leave 80
    // pending: the 60 unwritten first, then the 20.
    bytes.insert(bytes.end(), pending_.begin(), pending_.end());
    pending_.swap(bytes);
    failure_ = error;
    if (!failureNoticed_ && notice_) {
        failureNoticed_ = true;
        // Called while mutex_ is held, which is why the notice must not call into the recorder.
        notice_();
    }
}

void TrackRecorder::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait_for(lock, kBatchWait, [&] { return stopping_ || urgent_ || queuedPackets_ >= kBatchPackets; });
        // Waking with nothing queued only loops again, and the worker leaves only when the queue
        // is empty and a stop was asked.
        if (commands_.empty()) {
            if (stopping_) return;
            continue;
        }
        std::deque<Command> commands;
        commands.swap(commands_);
        queuedPackets_ = 0;
        urgent_ = false;
        lock.unlock();
        bool finish = false;
        std::int64_t end = 0;
        for (Command& c : commands) {
            switch (c.kind) {
            case Command::Packet: clock_.Place(c.ticks, c.samples, *encoder_); break;
            case Command::Begin: clock_.BeginRun(c.ticks, c.position); break;
            case Command::End: clock_.EndRun(c.ticks, c.position); break;
            case Command::Finish:
                finish = true;
                end = c.position;
                break;
            }
        }
        // Commands after a Finish in the same batch are still placed before the silence up to the
        // end and the encoder's last page.
        if (finish) {
            clock_.FillTo(end, *encoder_);
            encoder_->Finish(end);
        }
        Bytes pages = encoder_->TakePages();
        lock.lock();
        // While the file cannot be written, whole pages beyond the bound are left out: the track
        // then has a gap there, which the reader leaves silent.
        if (pending_.size() + pages.size() <= kMaxPendingBytes) pending_.insert(pending_.end(), pages.begin(), pages.end());
        WritePending(lock);
        if (finish) {
            const std::error_code closed = target_->Close();
            // A close error is reported only when no write failure is already held.
            if (!failure_ && closed) failure_ = closed;
            finished_ = true;
            // Clears any commands left after the Finish, so Finish's wait, whose condition needs
            // an empty queue, can end.
            commands_.clear();
            done_.notify_all();
        }
    }
}

}  // namespace glimwell
