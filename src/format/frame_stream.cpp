// FrameStream: a reader of the entry's bytes (stored: straight reads; deflated: raw inflate over
// reads of the compressed data) under a buffer that holds the current frame and what was read
// ahead of it. Access points follow zlib's zran example: at the end of a deflate block the
// inflater's state is the bit position and the last 32 KiB it produced, and nothing more.
#include "format/frame_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace glimwell {

namespace {

// Compressed bytes read from the file at once, and the least the buffer grows by: large
// enough for reads and inflate to run at speed, small against the frames.
constexpr std::size_t kCompressedChunk = 256 * 1024;
constexpr std::size_t kGrowStep = 1 << 20;
// The deflate window: the most a back reference reaches.
constexpr std::size_t kWindowBytes = 32 * 1024;

}  // namespace

// The entry's inflated bytes in order, from the start or from an access point.
class FrameStream::Reader {
public:
    Reader(const RecordingArchive& archive, const AccessPoint* from, bool checkCrc, std::uint64_t pointSpacing)
        : archive_(archive), info_(archive.Frames()), checkCrc_(checkCrc), pointSpacing_(pointSpacing) {
        if (from) {
            produced_ = from->inflatedOffset;
            consumed_ = from->compressedOffset;
            lastPoint_ = produced_;
        }
        if (!info_.deflated) return;
        if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) {
            Stop(ArchiveProblem::OutOfMemory);
            return;
        }
        zsReady_ = true;
        if (!from) return;
        if (from->bits > 0) {
            std::uint8_t byte = 0;
            std::error_code error;
            if (from->compressedOffset == 0 ||
                archive_.Source().ReadAt(info_.dataOffset + from->compressedOffset - 1, {&byte, 1}, error) != 1) {
                Stop(error ? ArchiveProblem::ReadFailed : ArchiveProblem::Truncated, error);
                return;
            }
            inflatePrime(&zs_, from->bits, byte >> (8 - from->bits));
        }
        if (!from->window.empty())
            inflateSetDictionary(&zs_, from->window.data(), static_cast<uInt>(from->window.size()));
    }
    ~Reader() {
        if (zsReady_) inflateEnd(&zs_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Ended() const { return ended_; }
    const ArchiveStatus& Status() const { return status_; }
    std::uint64_t Produced() const { return produced_; }

    // Fills `out` as far as the entry goes; returns the bytes written. `point` receives an
    // access point (without its frame) when one was passed.
    std::size_t Read(std::span<std::uint8_t> out, std::vector<AccessPoint>& points) {
        if (ended_ || out.empty()) return 0;
        const std::size_t done = info_.deflated ? Inflate(out, points) : ReadStored(out);
        if (checkCrc_ && done > 0) crc_ = crc32_z(crc_, out.data(), done);
        if (ended_ && !status_ && checkCrc_ && crc_ != info_.crc) status_.problem = ArchiveProblem::CrcMismatch;
        return done;
    }

private:
    void Stop(ArchiveProblem problem, std::error_code system = {}) {
        ended_ = true;
        if (!status_) status_ = ArchiveStatus{problem, system};
    }

    std::size_t ReadStored(std::span<std::uint8_t> out) {
        const std::uint64_t left = info_.size - produced_;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left));
        std::error_code error;
        const std::size_t got = archive_.Source().ReadAt(info_.dataOffset + produced_, out.first(want), error);
        produced_ += got;
        if (error) Stop(ArchiveProblem::ReadFailed, error);
        else if (got < want) Stop(ArchiveProblem::Truncated);
        else if (produced_ == info_.size) ended_ = true;
        return got;
    }

    std::size_t Inflate(std::span<std::uint8_t> out, std::vector<AccessPoint>& points) {
        zs_.next_out = out.data();
        zs_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT32_MAX));
        const uInt start = zs_.avail_out;
        while (zs_.avail_out > 0 && !ended_) {
            const std::uint64_t left = info_.compressedSize - consumed_;
            if (zs_.avail_in == 0 && left > 0) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in_.size(), left));
                std::error_code error;
                const std::size_t got =
                    archive_.Source().ReadAt(info_.dataOffset + consumed_, std::span(in_).first(want), error);
                if (got == 0) {
                    Stop(error ? ArchiveProblem::ReadFailed : ArchiveProblem::Truncated, error);
                    break;
                }
                zs_.next_in = in_.data();
                zs_.avail_in = static_cast<uInt>(got);
                consumed_ += got;
            }
            const uInt inBefore = zs_.avail_in;
            const uInt outBefore = zs_.avail_out;
            const int result = inflate(&zs_, pointSpacing_ > 0 ? Z_BLOCK : Z_NO_FLUSH);
            produced_ += outBefore - zs_.avail_out;
            if (produced_ > info_.size) {
                Stop(ArchiveProblem::Damaged);  // more than the entry claims
                break;
            }
            if (result == Z_STREAM_END) {
                if (produced_ != info_.size) Stop(ArchiveProblem::Damaged);
                ended_ = true;
                break;
            }
            if (result == Z_MEM_ERROR) {
                Stop(ArchiveProblem::OutOfMemory);
                break;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                Stop(ArchiveProblem::Damaged);
                break;
            }
            if (inBefore == zs_.avail_in && outBefore == zs_.avail_out) {
                // No progress: the compressed data ended inside the deflate stream.
                if (zs_.avail_in == 0 && info_.compressedSize == consumed_) Stop(ArchiveProblem::Truncated);
                else if (++stalls_ > 1) Stop(ArchiveProblem::Damaged);
                if (ended_) break;
            } else {
                stalls_ = 0;
            }
            // The end of a block that is not the last: a place to start inflating from later.
            if (pointSpacing_ > 0 && (zs_.data_type & 128) && !(zs_.data_type & 64) &&
                produced_ - lastPoint_ >= pointSpacing_) {
                if (std::optional<AccessPoint> point = MakePoint()) points.push_back(std::move(*point));
                lastPoint_ = produced_;
            }
        }
        return start - zs_.avail_out;
    }

    std::optional<AccessPoint> MakePoint() {
        AccessPoint made;
        made.inflatedOffset = produced_;
        made.compressedOffset = consumed_ - zs_.avail_in;
        made.bits = zs_.data_type & 7;
        made.window.resize(kWindowBytes);
        uInt length = 0;
        if (inflateGetDictionary(&zs_, made.window.data(), &length) != Z_OK) return std::nullopt;
        made.window.resize(length);
        made.window.shrink_to_fit();
        return made;
    }

    const RecordingArchive& archive_;
    const FramesEntryInfo info_;
    const bool checkCrc_;
    const std::uint64_t pointSpacing_;
    z_stream zs_{};
    bool zsReady_ = false;
    std::vector<std::uint8_t> in_ = std::vector<std::uint8_t>(kCompressedChunk);
    std::uint64_t consumed_ = 0;  // compressed bytes taken from the file
    std::uint64_t produced_ = 0;  // inflated bytes given out
    std::uint64_t lastPoint_ = 0;
    std::uint32_t crc_ = 0;
    int stalls_ = 0;
    bool ended_ = false;
    ArchiveStatus status_;
};

FrameStream::FrameStream(std::shared_ptr<const RecordingArchive> archive, FrameStreamOptions options)
    : archive_(std::move(archive)), options_(std::move(options)) {
    try {
        reader_ = std::make_unique<Reader>(*archive_, nullptr, true, options_.pointSpacing);
    } catch (const std::bad_alloc&) {
        status_.problem = ArchiveProblem::OutOfMemory;
        ended_ = true;
    }
}

FrameStream::FrameStream(std::shared_ptr<const RecordingArchive> archive, const AccessPoint& from,
                         FrameStreamOptions options)
    : archive_(std::move(archive)), options_(std::move(options)) {
    try {
        reader_ = std::make_unique<Reader>(*archive_, &from, false, options_.pointSpacing);
        nextFrame_ = from.frame;
        walkSpent_ = from.walkSpent;
        bufferOffset_ = from.inflatedOffset;
        // The bytes between the point and the frame it names belong to the frame before.
        skipBytes_ = from.frameOffset - from.inflatedOffset;
    } catch (const std::bad_alloc&) {
        status_.problem = ArchiveProblem::OutOfMemory;
        ended_ = true;
    }
}

FrameStream::~FrameStream() = default;

std::uint64_t FrameStream::InflatedBytes() const { return reader_ ? reader_->Produced() : 0; }

void FrameStream::Compact() {
    if (begin_ == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    bufferOffset_ += begin_;
    begin_ = 0;
}

// Reads until `wanted` bytes from the current frame's start are held, or the entry ends.
bool FrameStream::Fill(std::size_t wanted) noexcept {
    if (!reader_ || reader_->Ended()) return false;
    try {
        Compact();
        if (buffer_.size() < wanted) buffer_.resize(wanted);
        std::vector<AccessPoint> points;
        std::size_t got = 0;
        // In steps, so that a cancel is seen within milliseconds however much is wanted.
        while (end_ < wanted && !reader_->Ended()) {
            if (options_.cancel && options_.cancel->load(std::memory_order_relaxed)) {
                cancelled_ = true;
                ended_ = true;
                return false;
            }
            const std::size_t step = std::min(wanted - end_, kCancelReadStep);
            const std::size_t read = reader_->Read(std::span(buffer_).subspan(end_, step), points);
            end_ += read;
            got += read;
            if (read < step) break;
        }
        if (skipping_ && !points.empty() && pendingPoints_.size() > 1) {
            // Inside an oversized frame the points read before this step can serve the frame
            // after it only through the last of them; the others would hold 32 KiB each for as
            // long as the frame runs on.
            pendingPoints_.erase(pendingPoints_.begin(), pendingPoints_.end() - 1);
        }
        for (AccessPoint& point : points) pendingPoints_.push_back(std::move(point));
        if (reader_->Status() && (!status_ || status_.problem == ArchiveProblem::FrameTooLarge))
            status_ = reader_->Status();
        return got > 0 || !reader_->Ended();
    } catch (const std::bad_alloc&) {
        status_.problem = ArchiveProblem::OutOfMemory;
        ended_ = true;
        return false;
    }
}

// A frame starts at buffer_[begin_]: an access point waiting for it gets its frame.
void FrameStream::NoteFrameStart() {
    const std::uint64_t start = bufferOffset_ + begin_;
    if (!options_.onAccessPoint) return;
    if (!archive_->Frames().deflated) {
        if (start - lastStoredPoint_ >= options_.pointSpacing && options_.pointSpacing > 0) {
            AccessPoint point;
            point.frame = nextFrame_;
            point.frameOffset = point.inflatedOffset = point.compressedOffset = start;
            point.walkSpent = walkSpent_;
            lastStoredPoint_ = start;
            options_.onAccessPoint(std::move(point));
        }
        return;
    }
    // The nearest point at or before this frame's start serves it; those before it are passed.
    std::size_t passed = 0;
    while (passed < pendingPoints_.size() && pendingPoints_[passed].inflatedOffset <= start) ++passed;
    if (passed == 0) return;
    AccessPoint point = std::move(pendingPoints_[passed - 1]);
    pendingPoints_.erase(pendingPoints_.begin(), pendingPoints_.begin() + static_cast<std::ptrdiff_t>(passed));
    point.frame = nextFrame_;
    point.frameOffset = start;
    point.walkSpent = walkSpent_;
    options_.onAccessPoint(std::move(point));
}

std::optional<StreamedFrame> FrameStream::Next() noexcept {
    if (ended_) return std::nullopt;
    const std::size_t maxFrame = std::max<std::size_t>(options_.maxFrameBytes, FrameDelimiter.size());
    // Bytes before the first frame of an access point, and the rest of an oversized frame.
    while (skipBytes_ > 0 || skipping_) {
        if (skipBytes_ > 0) {
            const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skipBytes_, end_ - begin_));
            begin_ += drop;
            skipBytes_ -= drop;
            if (skipBytes_ > 0 && !Fill(std::min<std::size_t>(skipBytes_, kGrowStep))) {
                ended_ = true;
                return std::nullopt;
            }
            continue;
        }
        const ByteView rest(buffer_.data() + begin_, end_ - begin_);
        const std::size_t at = FindBytes(rest, FrameDelimiter);
        if (at < rest.size()) {
            begin_ += at + FrameDelimiter.size();
            skipping_ = false;
            break;
        }
        // Keep the bytes that may start a delimiter cut by the buffer's end.
        begin_ += rest.size() - std::min(rest.size(), FrameDelimiter.size() - 1);
        if (!Fill(end_ - begin_ + kGrowStep)) {
            ended_ = true;
            return std::nullopt;
        }
    }
    if (pendingAdvance_) {
        begin_ += pendingAdvance_;
        pendingAdvance_ = 0;
    }
    try {
        NoteFrameStart();
    } catch (const std::bad_alloc&) {
        pendingPoints_.clear();  // the index goes without these points
    }
    for (;;) {
        const std::size_t held = end_ - begin_;
        const bool atEnd = !reader_ || reader_->Ended();
        const bool capped = held >= maxFrame;
        const ByteView view(buffer_.data() + begin_, std::min(held, maxFrame));
        if (view.empty() && atEnd) {
            ended_ = true;
            return std::nullopt;
        }
        std::uint64_t spent = walkSpent_;
        // An entry that stopped early is not an end the splitter may rely on: a frame whose
        // end more bytes could move is incomplete.
        const bool cutShort = atEnd && status_ && status_.problem != ArchiveProblem::CrcMismatch &&
                              status_.problem != ArchiveProblem::FrameTooLarge;
        const std::optional<std::size_t> end =
            FindFrameEnd(view, bufferOffset_ + begin_, (atEnd && !cutShort) || capped, spent, maxFrame);
        if (!end && cutShort) {
            ended_ = true;
            return std::nullopt;
        }
        if (!end) {
            // Grow by at least what is held, so a long frame is read again only a few times.
            Fill(std::min(maxFrame, held + std::max(held, kGrowStep)));
            if (ended_) return std::nullopt;
            continue;
        }
        StreamedFrame frame;
        frame.number = nextFrame_++;
        frame.offset = bufferOffset_ + begin_;
        walkSpent_ = spent;
        if (*end == view.size() && capped) {
            // Longer than the stream holds: skipped up to the next delimiter.
            frame.oversized = true;
            begin_ += view.size() - std::min(view.size(), FrameDelimiter.size() - 1);
            skipping_ = true;
            // Skipping needs only a read's worth: the frame's memory goes back now, not when the
            // stream ends (a cancel then answers without freeing it first).
            try {
                Compact();
                Bytes kept(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
                kept.resize(std::max(end_, kGrowStep));
                buffer_.swap(kept);
            } catch (const std::bad_alloc&) {
                // The large buffer stays; skipping works the same.
            }
            frame.bytes = ByteView(buffer_.data(), 0);
            if (!status_) status_.problem = ArchiveProblem::FrameTooLarge;
            return frame;
        }
        frame.bytes = view.first(*end);
        pendingAdvance_ = *end == view.size() ? *end : *end + FrameDelimiter.size();
        return frame;
    }
}

bool FrameStream::SkipTo(std::uint64_t frame) noexcept {
    while (nextFrame_ < frame)
        if (!Next()) return false;
    return true;
}

}  // namespace glimwell
