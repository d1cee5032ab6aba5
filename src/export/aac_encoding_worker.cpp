/*
 * Encodes on a thread started by the constructor and hands packets to the writer through a queue
 * guarded by one mutex and one condition variable. The worker reads the feed in 100 ms pieces,
 * pads what the feed no longer gives with silence, and pushes each packet; TakeUntil pops them on
 * the writer's thread. full_ holds the worker until the queue drains to half, and writerWaits_
 * makes Push notify. Stop ends every wait and joins; the destructor calls it too, and a second
 * call finds no thread to join.
 */
#include "export/aac_encoding_worker.h"

#include <algorithm>
#include <new>
#include <vector>

namespace glimwell {

namespace {
// The feed is read and encoded in pieces of this many sample frames (100 ms): a stop waits for
// one piece at most.
constexpr std::size_t kSoundPiece = 4800;
}  // namespace

// encoder_ is declared before priming_, so it is already moved in when PrimingSamples is read; the
// thread starts only after every member is set.
AacEncodingWorker::AacEncodingWorker(std::unique_ptr<AacEncoder> encoder, SoundFeed& feed, std::uint64_t length)
    : encoder_(std::move(encoder)), feed_(feed), length_(length), priming_(encoder_->PrimingSamples()) {
    worker_ = std::thread([this] { Run(); });
}

AacEncodingWorker::~AacEncodingWorker() { Stop(); }

void AacEncodingWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::wstring AacEncodingWorker::Reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

std::wstring AacEncodingWorker::FeedProblem() const {
    std::lock_guard lock(mutex_);
    return feedProblem_;
}

void AacEncodingWorker::Fail(std::wstring reason) {
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
        reason_ = std::move(reason);
    }
    changed_.notify_all();
}

void AacEncodingWorker::Run() {
    try {
        Encode();
    } catch (const std::bad_alloc&) {
        // Out of memory becomes a failure, which wakes a waiting TakeUntil so it returns false.
        Fail(L"内存不足");
    }
}

void AacEncodingWorker::Encode() {
    const auto channels = static_cast<std::size_t>(std::clamp(feed_.Channels(), 1, 2));
    const auto push = [this](ByteView packet) { return Push(packet); };
    std::vector<float> piece;
    bool feedEnded = false;
    for (std::uint64_t done = 0; done < length_;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length_ - done, kSoundPiece));
        piece.assign(want * channels, 0.0f);
        // After the first short read the feed is not read again: with length_ 12000 and a feed of
        // 7000, the pieces are 4800, then 4800 with 2200 samples of sound, then 2400 of silence.
        if (!feedEnded && feed_.Read(piece.data(), want) < want) {
            feedEnded = true;
            std::wstring problem = feed_.Problem();
            std::lock_guard lock(mutex_);
            feedProblem_ = std::move(problem);
        }
        if (!encoder_->Encode(piece, push)) {
            // An empty reason means Push refused after a stop, which is not recorded as a failure.
            if (!encoder_->Reason().empty()) Fail(encoder_->Reason());
            return;  // failed, or stopped while it waited for room
        }
        done += want;
    }
    if (!encoder_->Finish(push)) {
        if (!encoder_->Reason().empty()) Fail(encoder_->Reason());
        return;
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool AacEncodingWorker::Push(ByteView packet) {
    Bytes copy(packet.begin(), packet.end());
    std::unique_lock lock(mutex_);
    if (queue_.size() >= kAacQueuePackets) {
        full_ = true;
        changed_.wait(lock, [&] { return stop_ || !full_; });
    }
    if (stop_) return false;
    queue_.push_back(std::move(copy));
    const bool wake = writerWaits_;
    lock.unlock();
    if (wake) changed_.notify_all();
    return true;
}

bool AacEncodingWorker::TakeUntil(std::uint64_t until, const PacketSink& sink) {
    std::unique_lock lock(mutex_);
    // With priming 1024 and until 48000 the loop runs until 48 packets are taken, since 48 × 1024
    // = 49152 is the first count reaching 49024.
    while (taken_ * kAacPacketSamples < until + priming_) {
        writerWaits_ = true;
        changed_.wait(lock, [&] { return !queue_.empty() || finished_ || failed_ || stop_; });
        writerWaits_ = false;
        if (queue_.empty()) return finished_;  // every packet taken; false when it failed or stopped first
        const Bytes packet = std::move(queue_.front());
        queue_.pop_front();
        ++taken_;
        // The worker is woken only once the queue is down to 128, not for each packet taken.
        const bool wake = full_ && queue_.size() <= kAacQueueRefill;
        if (wake) full_ = false;
        lock.unlock();
        if (wake) changed_.notify_all();
        if (!sink(ByteView(packet.data(), packet.size()))) return false;
        lock.lock();
    }
    return true;
}

}  // namespace glimwell
