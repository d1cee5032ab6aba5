// FrameDecoder: a worker that decodes the frames about to be played into a bounded queue, so the
// window's thread only copies pixels. The queue holds a few frames and a few tens of MB at most;
// the worker waits when it is full. Starting again (a seek, a new load) drops what was queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "format/decoded_frame.h"
#include "play/frame_source.h"

namespace glimwell {

struct DecodeAheadLimits {
    // Enough for a late tick at 4x speed and 25 fps to find every frame it needs.
    std::size_t frames = 12;
    // About four whole 1080p pictures, 160 ms of whole-screen changes at 25 fps, which the worker
    // decodes in well under their period; the queue may pass it by one frame.
    std::size_t bytes = 32u << 20;
    // Buffers of applied frames kept to decode into: two whole 1080p pictures.
    std::size_t recycledBytes = 16u << 20;
};

class FrameDecoder {
public:
    // Runs before the first frame is decoded and gives the first item of the queue (a whole
    // picture after a seek); it may give up early when `cancelled` says so.
    using Lead = std::function<std::optional<DecodedFrame>(const std::function<bool()>& cancelled)>;

    explicit FrameDecoder(DecodeAheadLimits limits = {});
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Decodes the frames of `source` from `first` on for a picture of the given size, after
    // `lead` when there is one. Whatever was queued or being decoded before is dropped.
    void Start(std::shared_ptr<const FrameSource> source, std::int64_t first, std::int32_t pictureWidth,
               std::int32_t pictureHeight, Lead lead = {});
    // Drops the queue and lets the worker rest; the source is let go.
    void Stop();
    // The oldest queued item when it is frame `index`; nothing when it is not ready yet.
    // Queued items before `index` are dropped.
    std::optional<DecodedFrame> Take(std::int64_t index);
    // True while the queue holds at least half of what it may: the worker is ahead.
    bool WellAhead();
    // Hands back a frame taken and applied: its buffers take the next frames' pixels.
    void Recycle(DecodedFrame&& frame) { pool_.Give(std::move(frame)); }

private:
    void Run();
    bool Full() const;

    DecodeAheadLimits limits_;
    PatchBufferPool pool_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<DecodedFrame> queue_;
    std::size_t queuedBytes_ = 0;
    std::shared_ptr<const FrameSource> source_;
    Lead lead_;
    std::int64_t next_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint64_t generation_ = 0;
    bool quit_ = false;
    std::thread worker_;
};

}  // namespace glimwell
