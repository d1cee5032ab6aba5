// FrameStream: the frames of a recording, in order, read from the archive as they are needed.
// A stored entry is read straight from the file; a deflated one is inflated through a bounded
// buffer. Each frame is handed out as bytes that stay valid until the next call, so memory
// holds about one frame and a read chunk, whatever the recording's length. A stream from the
// start checks the entry's CRC-32 as it reads; a stream from an access point (see
// format/frame_index.h) starts inflating in the middle of the entry, as zlib's zran example
// does, and gives exactly the frames a stream from the start gives there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "format/frame_splitter.h"
#include "format/recording_archive.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// A place in a deflated (or stored) entry from which frames can be read without inflating
// from the start.
struct AccessPoint {
    std::uint64_t frame = 0;             // number of the first frame read from here
    std::uint64_t frameOffset = 0;       // where that frame starts in the inflated entry
    std::uint64_t inflatedOffset = 0;    // inflated bytes before the point (<= frameOffset)
    std::uint64_t compressedOffset = 0;  // data bytes before the point, from the entry's start
    int bits = 0;                        // bits of the byte before compressedOffset that belong
                                         // after the point (inflatePrime), 0..7
    std::vector<std::uint8_t> window;    // the last 32 KiB inflated before the point
                                         // (inflateSetDictionary); empty for a stored entry
    std::uint64_t walkSpent = 0;         // the splitter's walk budget spent before frameOffset
};

struct StreamedFrame {
    std::uint64_t number = 0;  // 0 for the first frame of the recording
    std::uint64_t offset = 0;  // where it starts in the inflated entry
    ByteView bytes;            // without its delimiter; valid until the next Next()
    bool oversized = false;    // longer than kMaxFrameBytes: skipped, bytes empty
};

struct FrameStreamOptions {
    std::size_t maxFrameBytes = kMaxFrameBytes;
    // Called as the stream passes a place fit for an access point, at least `pointSpacing`
    // inflated bytes after the previous one (the index pass sets it).
    std::function<void(AccessPoint&&)> onAccessPoint;
    std::uint64_t pointSpacing = 0;
    // Set by another thread to end the stream early: checked between reads of at most
    // kCancelReadStep inflated bytes, also inside a frame that runs on for gigabytes.
    const std::atomic<bool>* cancel = nullptr;
};

// The most a stream inflates between two looks at its cancel flag: milliseconds of work.
inline constexpr std::size_t kCancelReadStep = 4u << 20;

class FrameStream {
public:
    // From the first frame; checks the CRC-32.
    explicit FrameStream(std::shared_ptr<const RecordingArchive> archive, FrameStreamOptions options = {});
    // From an access point of this archive; no CRC check.
    FrameStream(std::shared_ptr<const RecordingArchive> archive, const AccessPoint& from,
                FrameStreamOptions options = {});
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // The next frame; nothing at the end of the entry or at a problem (see Status). A frame is
    // handed out only when it is complete: a truncated entry gives its complete frames, then
    // Status says Truncated. Never throws: memory that runs out ends the stream (OutOfMemory).
    std::optional<StreamedFrame> Next() noexcept;
    // Skips frames up to (not including) `frame`, without handing them out; false when the
    // stream ended first.
    bool SkipTo(std::uint64_t frame) noexcept;

    // None while frames come and after a clean end. CrcMismatch and FrameTooLarge may be set
    // while the frames before (and for FrameTooLarge, after) still come.
    const ArchiveStatus& Status() const { return status_; }
    bool Ended() const { return ended_; }
    // True when the stream ended because its cancel flag was set (Status stays as it was).
    bool Cancelled() const { return cancelled_; }
    // True after an oversized frame was handed out, until the stream has passed its end.
    bool Skipping() const { return skipping_; }
    // Number of the frame the next Next() hands out.
    std::uint64_t NextFrame() const { return nextFrame_; }
    // Inflated bytes taken from the entry so far.
    std::uint64_t InflatedBytes() const;

    class Reader;  // the bytes of the entry: straight or through inflate

private:
    bool Fill(std::size_t wanted) noexcept;
    void Compact();
    void NoteFrameStart();

    std::shared_ptr<const RecordingArchive> archive_;
    FrameStreamOptions options_;
    std::unique_ptr<Reader> reader_;
    Bytes buffer_;               // inflated bytes from frameStart_ on, and what was read ahead
    std::size_t begin_ = 0;      // position of the current frame's start in buffer_
    std::size_t end_ = 0;        // bytes of buffer_ in use
    std::uint64_t bufferOffset_ = 0;  // entry offset of buffer_[0]
    std::uint64_t nextFrame_ = 0;
    std::uint64_t walkSpent_ = 0;
    std::uint64_t skipBytes_ = 0;        // before the first frame of an access point
    std::size_t pendingAdvance_ = 0;     // the frame handed out last, with its delimiter
    std::uint64_t lastStoredPoint_ = 0;  // where the last point of a stored entry lies
    std::vector<AccessPoint> pendingPoints_;  // waiting for the next frame start
    ArchiveStatus status_;
    bool ended_ = false;
    bool skipping_ = false;  // inside an oversized frame
    bool cancelled_ = false;
};

}  // namespace glimwell
