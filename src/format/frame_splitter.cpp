// Structure-first splitting of frames and records, with plain splitting as the fallback.
// Both run in time linear in the input, also on hostile data: searches for the trailer and the
// delimiter reuse their last answer, and walking images is held to a budget of bytes, beyond
// which splitting is plain.
#include "format/frame_splitter.h"

#include <algorithm>
#include <optional>

#include "platform/byte_io.h"
#include "format/image_extent.h"

namespace glimwell {

namespace {

// Bytes of image structure walked per byte of input before splitting turns plain; a recording
// walks each image once, so only failed walks over foreign data use the reserve.
constexpr std::size_t kWalkBudgetFactor = 2;
constexpr std::size_t kWalkBudgetReserve = 1 << 20;

}  // namespace

namespace {

// First occurrence of a byte sequence at or after a position, remembering the last answer:
// it holds for every position between the last start and the hit.
class Finder {
public:
    Finder(ByteView bytes, ByteView needle) : bytes_(bytes), needle_(needle) {}
    std::size_t From(std::size_t pos) {
        if (!(from_ <= pos && pos <= hit_)) {
            from_ = pos;
            hit_ = FindBytes(bytes_, needle_, pos);
        }
        return hit_;
    }

private:
    ByteView bytes_;
    ByteView needle_;
    std::size_t from_ = 1;
    std::size_t hit_ = 0;
};

struct RecordSpan {
    std::size_t imageEnd;
    std::size_t trailer;  // where the trailer starts; bytes.size() when none follows
};

// The record at `pos` read by its structure: the end of its image and the first trailer from
// there on. Nothing when the header or the image does not parse within the budget.
std::optional<RecordSpan> ReadRecordSpan(ByteView bytes, std::size_t pos, std::size_t& budget, Finder& trailers) {
    if (!HasRecordHeader(bytes, pos)) return std::nullopt;
    const std::size_t imageStart = pos + kRecordHeaderSize;
    const ByteView window = bytes.subspan(imageStart, std::min(bytes.size() - imageStart, budget));
    const std::optional<ImageExtent> image = MeasureImage(window);
    budget -= image ? image->length : window.size();
    if (!image) return std::nullopt;
    const std::size_t imageEnd = imageStart + image->length;
    return RecordSpan{imageEnd, trailers.From(imageEnd)};
}

std::size_t WalkBudget(ByteView bytes) { return bytes.size() * kWalkBudgetFactor + kWalkBudgetReserve; }

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::optional<std::size_t> FindFrameEnd(ByteView bytes, std::uint64_t offset, bool final, std::uint64_t& spent,
                                        std::size_t maxWindow) {
    const std::size_t size = bytes.size();
    Finder delimiters(bytes, FrameDelimiter);
    Finder trailers(bytes, RegionTrailer);
    std::uint64_t used = spent;
    std::size_t pos = 0;
    const auto decided = [&](std::size_t end) {
        spent = used;
        return std::optional<std::size_t>(end);
    };
    for (;;) {
        if (size - pos < FrameDelimiter.size() && !final) return std::nullopt;
        if (pos >= size) return decided(size);
        if (delimiters.From(pos) == pos) return decided(pos);
        if (size - pos < kRecordHeaderSize && !final) return std::nullopt;
        if (HasRecordHeader(bytes, pos)) {
            // The walk may use twice the bytes before this record plus a reserve, less what
            // earlier walks used.
            const std::uint64_t allowance = SaturatingAdd(SaturatingAdd(offset + pos, offset + pos), maxWindow);
            const std::uint64_t left = allowance > used ? allowance - used : 0;
            const std::size_t imageStart = pos + kRecordHeaderSize;
            const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(left, maxWindow));
            const std::size_t available = size - imageStart;
            const ByteView window = bytes.subspan(imageStart, std::min(available, limit));
            const std::optional<ImageExtent> image = MeasureImage(window);
            // A failed walk over a window that more bytes would lengthen may yet succeed.
            if (!image && available < limit && !final) return std::nullopt;
            used += image ? image->length : window.size();
            if (image) {
                const std::size_t imageEnd = imageStart + image->length;
                const std::size_t trailer = trailers.From(imageEnd);
                if (trailer == size && !final) return std::nullopt;
                // A record counts when its trailer comes before the delimiter that ends the
                // frame; delimiter bytes inside its image do not end the frame.
                if (trailer < size && trailer < delimiters.From(imageEnd)) {
                    pos = trailer + RegionTrailer.size();
                    continue;
                }
            }
        }
        // No record here: the frame ends at the next delimiter, as plain splitting has it.
        const std::size_t next = delimiters.From(pos);
        if (next == size && !final) return std::nullopt;
        return decided(next);
    }
}

std::vector<ByteView> SplitFrames(ByteView entry, std::size_t maxFrameBytes) {
    std::vector<ByteView> frames;
    std::uint64_t spent = 0;
    std::size_t start = 0;
    while (start < entry.size()) {
        const ByteView rest = entry.subspan(start);
        const bool capped = rest.size() > maxFrameBytes;
        const ByteView view = capped ? rest.first(maxFrameBytes) : rest;
        const std::size_t end = *FindFrameEnd(view, start, true, spent, maxFrameBytes);
        if (capped && end == view.size()) {
            // Longer than a reader holds: it reads as empty, up to the next delimiter.
            frames.push_back(entry.subspan(start, 0));
            const std::size_t next = FindBytes(entry, FrameDelimiter, start + maxFrameBytes - std::min(maxFrameBytes, FrameDelimiter.size() - 1));
            start = next == entry.size() ? next : next + FrameDelimiter.size();
            continue;
        }
        frames.push_back(entry.subspan(start, end));
        if (end == rest.size()) break;
        start += end + FrameDelimiter.size();
    }
    return frames;
}

std::vector<DecodedRecord> ReadRecords(ByteView frame, std::size_t maxRecords) {
    std::vector<DecodedRecord> records;
    if (frame.size() < RegionTrailer.size()) return records;
    Finder trailers(frame, RegionTrailer);
    std::size_t budget = WalkBudget(frame);
    std::size_t pos = 0;
    while (pos < frame.size() && records.size() < maxRecords) {
        const std::optional<RecordSpan> record = ReadRecordSpan(frame, pos, budget, trailers);
        if (!record) {
            // Plain splitting from here on. Every trailer the walk stopped at is one where plain
            // splitting of the whole frame stops too, so its records from here on are the rest.
            for (const DecodedRecord& rest : ReadFrameRecords(frame, pos, maxRecords - records.size()))
                records.push_back(rest);
            break;
        }
        // A last record without a trailer runs to the end of the frame.
        records.push_back(ReadRecordHeader(frame.subspan(pos, record->trailer - pos)));
        pos = record->trailer + RegionTrailer.size();
    }
    return records;
}

}  // namespace glimwell
