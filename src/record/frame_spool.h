// FrameSpool: the frames of the running recording on their way to disk. The GUI thread appends
// each frame with its delimiter to a bounded buffer; a writer thread of its own moves the buffer
// to the frames file at least once a second and whenever it passes a few megabytes. A failed
// write is kept for the GUI thread to show; nothing more is written until it asks to retry.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/byte_buffer.h"
#include "record/frame_sink.h"

namespace glimwell {

// Where the spool's bytes go: the frames file, or a stand-in in tests.
class SpoolTarget {
public:
    virtual ~SpoolTarget() = default;
    // Appends `bytes`; `written` says how many reached the target, also when it fails.
    virtual std::error_code Write(ByteView bytes, std::size_t& written) = 0;
    // Called before a retry after a failure: opens the target again (for example after its folder was removed).
    virtual std::error_code Reopen() = 0;
    // Releases the target once everything is written.
    virtual std::error_code Close() = 0;
};

struct SpoolLimits {
    // The writer wakes at least this often, so a killed recorder loses at most about this much.
    std::chrono::milliseconds writeInterval{1000};
    // A buffer this full is written at once, without waiting for the interval.
    std::size_t writeThreshold = 4u << 20;
    // Beyond this the GUI thread waits for the writer, so memory stays bounded when the disk is slow.
    std::size_t maxBuffered = 32u << 20;
};

class FrameSpool : public FrameSink {
public:
    explicit FrameSpool(std::unique_ptr<SpoolTarget> target, SpoolLimits limits = {});
    // Stops the writer thread; what is still buffered is not written (Finish writes it).
    ~FrameSpool();
    FrameSpool(const FrameSpool&) = delete;
    FrameSpool& operator=(const FrameSpool&) = delete;

    // Appends one frame followed by the frame delimiter (one per tick, also for an empty frame).
    // After a failed write nothing reaches the disk until the user decides; past maxBuffered the
    // frames that still come keep only their place (the delimiter), so memory stays bounded.
    void AppendFrame(Bytes frame) override;
    // Frames that kept only their place since the last call; the picture needs a whole frame next.
    std::uint64_t TakeFramesEmptied();

    // Called on the writer thread, once per failure, so the GUI thread can be woken; it must not
    // call back into the spool.
    void SetFailureNotice(std::function<void()> notice);
    // The reason of the write that failed, empty while writing goes well.
    std::error_code Failure() const;

    // Writes everything buffered now and waits for it. After a failure it reopens the target first
    // (a retry). The result is the failure that stopped it, or empty when all is on disk.
    std::error_code Flush();
    // Flush, then close the target. Further appends are ignored.
    std::error_code Finish();
    // Drops what is buffered and closes the target: the frames file keeps what reached it.
    void Discard();

    std::uint64_t BytesWritten() const;
    std::uint64_t FramesAppended() const;
    std::size_t BufferedBytes() const;

private:
    void WriterLoop();
    // One pass of the writer: writes what is buffered until nothing is left or a write fails.
    void WritePass(std::unique_lock<std::mutex>& lock);
    void StopWriter();

    std::unique_ptr<SpoolTarget> target_;
    const SpoolLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the writer waits on it
    std::condition_variable changed_;  // the GUI thread waits on it (room in the buffer, a flush done)
    Bytes filling_;                    // appended by the GUI thread
    Bytes writing_;                    // owned by the writer while it writes
    std::size_t writingDone_ = 0;      // bytes of writing_ already on disk
    std::error_code failure_;
    bool failureNoticed_ = false;
    bool flushRequested_ = false;
    bool retry_ = false;               // the next pass reopens the target first
    std::uint64_t flushesDone_ = 0;
    bool stopping_ = false;
    bool finished_ = false;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t framesAppended_ = 0;
    std::uint64_t framesEmptied_ = 0;
    std::function<void()> failureNotice_;
    std::thread writer_;
};

}  // namespace glimwell
