// Encodes an export's sound to AAC on a worker thread of its own, ahead of the pictures: the
// sound is known from the start, so it need not wait for them, and its decoding and encoding run
// beside the pictures' instead of between them. Packets wait in a bounded queue (about five
// seconds of sound) that the MP4 writer empties up to each picture's time; while the queue is
// full the worker waits, so memory stays fixed whatever the recording's length.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "export/aac_encoder.h"
#include "export/sound_feed.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// Packets the worker may hold before the writer takes them: 256 x 1024 samples, 5.5 s at 48 kHz,
// at most 1.5 KB each. A full queue is refilled once the writer has taken half of it, so the two
// threads wake each other a few times per minute of sound, not for every packet.
inline constexpr std::size_t kAacQueuePackets = 256;
inline constexpr std::size_t kAacQueueRefill = kAacQueuePackets / 2;

class AacEncodingWorker {
public:
    using PacketSink = std::function<bool(ByteView packet)>;

    // Starts encoding `length` sample frames of `feed` (its Channels(), 1 or 2) with `encoder`,
    // which must be open for that many channels; where the feed ends early, silence fills the rest.
    // `feed` must outlive the worker and is read only by its worker until Stop.
    AacEncodingWorker(std::unique_ptr<AacEncoder> encoder, SoundFeed& feed, std::uint64_t length);
    // Stops the worker at once, also in the middle of the sound (cancel or failure).
    ~AacEncodingWorker();
    AacEncodingWorker(const AacEncodingWorker&) = delete;
    AacEncodingWorker& operator=(const AacEncodingWorker&) = delete;

    // Hands `sink`, in order, every packet not yet taken whose sound starts before sample `until`
    // (counted from the first sample fed, after the priming), waiting for the worker where it is
    // behind. False when the encoder failed before them (Reason()) or `sink` refused a packet.
    bool TakeUntil(std::uint64_t until, const PacketSink& sink);
    // Stops the worker and waits for it; the feed is the caller's again.
    void Stop();

    std::wstring Reason() const;
    // Why the feed ended before `length` (its Problem() then), once stopped; empty otherwise.
    std::wstring FeedProblem() const;

private:
    void Run();
    void Encode();
    bool Push(ByteView packet);
    void Fail(std::wstring reason);

    std::unique_ptr<AacEncoder> encoder_;
    SoundFeed& feed_;
    const std::uint64_t length_;
    const std::uint32_t priming_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Bytes> queue_;
    std::uint64_t taken_ = 0;  // packets handed to the writer
    bool stop_ = false;
    bool finished_ = false;  // every packet is in the queue or taken
    bool full_ = false;  // the worker waits until the queue is down to kAacQueueRefill
    bool writerWaits_ = false;  // the writer waits for a packet
    bool failed_ = false;
    std::wstring reason_;
    std::wstring feedProblem_;
    std::thread worker_;
};

}  // namespace glimwell
