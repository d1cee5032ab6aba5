// EncodingPipeline: encodes the frames of a recording on worker threads and hands them to the
// FrameSink on the calling (GUI) thread, strictly in the order they were submitted. A large
// region is cut into bands of rows that workers encode side by side (more records in the
// frame, same picture). At most a bounded number of frames wait for encoding; submitting
// beyond that waits for the workers instead of letting memory grow without end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "record/frame_job.h"
#include "record/frame_sink.h"
#include "record/region_encoder.h"

namespace glimwell {

class EncodingPipeline {
public:
    // One worker per encoder. `maxUnfinished` (at least 1) frames may wait for encoding.
    EncodingPipeline(FrameSink& sink, std::vector<std::unique_ptr<RegionEncoding>> encoders,
                     std::size_t maxUnfinished);
    // Stops the workers; frames not yet delivered are dropped (call Drain first to keep them).
    ~EncodingPipeline();
    EncodingPipeline(const EncodingPipeline&) = delete;
    EncodingPipeline& operator=(const EncodingPipeline&) = delete;

    // Queues one frame. Delivers the frames finished so far, and waits while the queue is full.
    void Submit(FrameJob job);
    // Hands every frame finished so far, up to the first unfinished one, to the sink.
    void DeliverFinished();
    // Waits until every submitted frame is encoded and delivered.
    void Drain();
    // The first failure among the frames delivered since the last call, if any. A failed frame
    // is still delivered, without the pieces that failed, so that every tick keeps its place.
    std::optional<TickFailure> TakeFailure();

    // Regions with at least this many pixels are cut into bands.
    static constexpr std::int64_t kBandMinPixels = 256 * 1024;
    // Band heights are a multiple of this (whole JPEG blocks).
    static constexpr std::int32_t kBandRowMultiple = 16;

private:
    struct Frame {
        std::shared_ptr<const FrameJob> job;
        std::vector<Bytes> pieces;  // encoded records of each task, in record order
        std::size_t remaining = 0;  // tasks not yet encoded
        std::optional<TickFailure> failure;
    };
    struct Task {
        std::uint64_t sequence = 0;
        std::size_t piece = 0;
        std::size_t region = 0;
        std::int32_t top = 0;  // rows of the region this task encodes
        std::int32_t rows = 0;
    };

    void Work(RegionEncoding& encoder);
    // Finished frames at the front, joined into whole frames; called with the lock held.
    std::vector<Bytes> TakeFinished();

    FrameSink& sink_;
    std::vector<std::unique_ptr<RegionEncoding>> encoders_;
    std::size_t maxUnfinished_;
    std::mutex mutex_;
    std::condition_variable taskReady_;
    std::condition_variable frameDone_;
    std::deque<Frame> frames_;  // submitted and not yet delivered, in order
    std::uint64_t firstSequence_ = 0;  // sequence number of frames_.front()
    std::deque<Task> tasks_;
    std::size_t unfinished_ = 0;
    std::optional<TickFailure> deliveredFailure_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Worker count for this machine: one per core, at least one.
std::size_t EncodingWorkerCount();

}  // namespace glimwell
