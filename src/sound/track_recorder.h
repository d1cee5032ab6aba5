// TrackRecorder: one source's track while it is recorded. The capture thread hands packets in
// and returns at once; a worker of its own takes them in batches, places them by the clock
// rule, encodes them and appends the pages to the track's file as they close, so memory stays
// flat for any length and a killed recorder leaves a track readable up to its last page. A
// failed write is kept for the window's thread to ask about; the pages wait meanwhile (within a
// bound) and go out on a retry.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/byte_buffer.h"
#include "sound/opus_track_encoder.h"
#include "sound/track_clock.h"

namespace glimwell {

// Where a track's pages go: its file, or a stand-in in tests.
class TrackTarget {
public:
    virtual ~TrackTarget() = default;
    // Appends `bytes`; `written` says how many reached the target, also when it fails.
    virtual std::error_code Write(ByteView bytes, std::size_t& written) = 0;
    virtual std::error_code Close() = 0;
};

class TrackRecorder {
public:
    // Packets waiting for the worker beyond this many are dropped (their time becomes silence):
    // a stalled worker never makes a capture thread wait.
    static constexpr std::size_t kMaxQueuedPackets = 1000;
    // Pages kept while the file cannot be written; beyond this new pages are left out.
    static constexpr std::size_t kMaxPendingBytes = 8u << 20;
    // The worker takes packets in batches: it wakes for a command, once this many packets wait,
    // or kBatchWait after it last looked; never for each packet, which would wake it a hundred
    // times a second and cost more than the encoding.
    static constexpr std::size_t kBatchPackets = 32;
    static constexpr std::chrono::milliseconds kBatchWait{250};

    TrackRecorder(std::unique_ptr<TrackTarget> target, std::unique_ptr<OpusTrackEncoder> encoder,
                  std::int64_t ticksPerSecond);
    ~TrackRecorder();
    TrackRecorder(const TrackRecorder&) = delete;
    TrackRecorder& operator=(const TrackRecorder&) = delete;

    // From the capture thread: a packet of converted samples captured at `ticks`.
    void Push(std::int64_t ticks, std::vector<float> samples);
    // From the window's thread: the runs of the recording (see TrackClock).
    void BeginRun(std::int64_t ticks, std::int64_t position);
    void EndRun(std::int64_t ticks, std::int64_t position);
    // Ends the track at frame `position`: silence up to it, the last page, the file closed. The
    // result is a write failure that stayed.
    std::error_code Finish(std::int64_t position);

    // Called on the worker once per failure; must not call back into the recorder.
    void SetFailureNotice(std::function<void()> notice);
    std::error_code Failure() const;
    // Tries the pages that wait again; the failure, or empty when they are all written.
    std::error_code Retry();

    std::uint16_t Channels() const { return channels_; }
    std::uint64_t BytesWritten() const;

private:
    struct Command {
        enum Kind { Packet, Begin, End, Finish } kind;
        std::int64_t ticks = 0;
        std::int64_t position = 0;
        std::vector<float> samples;
    };
    void Run();
    void WritePending(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<TrackTarget> target_;
    std::unique_ptr<OpusTrackEncoder> encoder_;
    std::uint16_t channels_;
    TrackClock clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Command> commands_;
    std::size_t queuedPackets_ = 0;
    Bytes pending_;
    std::error_code failure_;
    bool failureNoticed_ = false;
    bool finished_ = false;
    bool stopping_ = false;
    bool urgent_ = false;  // a command other than a packet waits
    std::uint64_t bytesWritten_ = 0;
    std::function<void()> notice_;
    std::thread worker_;
};

}  // namespace glimwell
