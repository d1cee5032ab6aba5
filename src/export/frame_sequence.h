// The frames export reads, in order: once to measure the picture and count the frames, once
// more to rebuild them. Either frames held in memory (tests, callers with their own frames) or
// a recording's frames entry read from the archive through its index, so that export holds
// about one frame at a time whatever the recording's length.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>

#include "export/picture_rebuilder.h"
#include "format/frame_index.h"
#include "format/frame_stream.h"
#include "format/recording_archive.h"
#include "platform/byte_buffer.h"

namespace glimwell {

class FrameSequence {
public:
    virtual ~FrameSequence() = default;
    // Back to the first frame.
    virtual void Restart() = 0;
    // The next frame, valid until the next call; nothing at the end or at a problem.
    virtual std::optional<ByteView> Next() = 0;
    // Why the frames ended: None for a clean end; otherwise a problem after frames (a damaged
    // recording), whose frames read before it are good.
    virtual ArchiveStatus Status() const { return {}; }
    // Ends a read that runs on another thread (the picture pipeline's worker) at once; later
    // reads give nothing. For a cancelled export.
    virtual void CancelReads() {}
};

class SpanFrames final : public FrameSequence {
public:
    // `frames` must outlive the sequence.
    explicit SpanFrames(std::span<const ByteView> frames) : frames_(frames) {}
    void Restart() override { next_ = 0; }
    std::optional<ByteView> Next() override {
        if (next_ == frames_.size()) return std::nullopt;
        return frames_[next_++];
    }

private:
    std::span<const ByteView> frames_;
    std::size_t next_ = 0;
};

// A recording's frames read through the index that export's first pass built, which marked
// every frame beyond kMaxExportFrameBytes oversized: such a frame is not inflated again, and
// the frame after it is read from the access point there. At most the frames the index
// counted are given.
class ArchiveFrames final : public FrameSequence {
public:
    ArchiveFrames(std::shared_ptr<const RecordingArchive> archive, std::shared_ptr<const FrameIndex> index)
        : archive_(std::move(archive)), index_(std::move(index)) {
        Restart();
    }
    void Restart() override {
        cursor_.reset();  // one buffer at a time
        FrameStreamOptions options;
        options.cancel = &cancelled_;
        options.maxFrameBytes = kMaxExportFrameBytes;
        cursor_ = std::make_unique<FrameCursor>(archive_, index_, std::move(options));
        next_ = 0;
        status_ = {};
    }
    std::optional<ByteView> Next() override {
        if (next_ >= index_->FramesCounted()) return std::nullopt;
        // An oversized frame reads as empty: it draws nothing but keeps its place in time, as
        // in the player.
        const std::optional<StreamedFrame> frame = cursor_->Read(next_);
        if (!frame) {
            status_ = cursor_->Status();
            return std::nullopt;
        }
        ++next_;
        return frame->bytes;
    }
    ArchiveStatus Status() const override { return status_; }
    void CancelReads() override { cancelled_.store(true); }

private:
    std::shared_ptr<const RecordingArchive> archive_;
    std::shared_ptr<const FrameIndex> index_;
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<FrameCursor> cursor_;
    std::uint64_t next_ = 0;
    ArchiveStatus status_;
};

}  // namespace glimwell
