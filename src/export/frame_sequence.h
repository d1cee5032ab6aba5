// The frames export reads, in order: once to measure the picture and count the frames, once
// more to rebuild them. Either frames held in memory (tests, callers with their own frames) or
// a recording's frames entry read as a stream from the archive, so that export holds about one
// frame at a time whatever the recording's length.
#pragma once

#include <memory>
#include <optional>
#include <span>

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

// A fresh FrameStream per pass: the CRC-32 is checked by each pass from the start.
class ArchiveFrames final : public FrameSequence {
public:
    explicit ArchiveFrames(std::shared_ptr<const RecordingArchive> archive) : archive_(std::move(archive)) { Restart(); }
    void Restart() override {
        stream_.reset();  // one buffer at a time
        stream_ = std::make_unique<FrameStream>(archive_);
    }
    std::optional<ByteView> Next() override {
        // An oversized frame is skipped by the stream (bytes empty): it draws nothing but keeps
        // its place in time, as in the player.
        const std::optional<StreamedFrame> frame = stream_->Next();
        if (!frame) return std::nullopt;
        return frame->bytes;
    }
    ArchiveStatus Status() const override { return stream_->Status(); }

private:
    std::shared_ptr<const RecordingArchive> archive_;
    std::unique_ptr<FrameStream> stream_;
};

}  // namespace glimwell
