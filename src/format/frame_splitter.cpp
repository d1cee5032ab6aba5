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

}  // namespace

std::vector<std::uint32_t> FindFrameEnds(ByteView entry) {
    std::vector<std::uint32_t> ends;
    if (entry.size() > kMaxFramesEntryBytes) return ends;
    // Walking the structure never finds more frames than plain splitting: one reservation
    // serves, and the list costs no more than four bytes per delimiter.
    std::size_t delimiterCount = 0;
    for (std::size_t at = FindBytes(entry, FrameDelimiter); at < entry.size();
         at = FindBytes(entry, FrameDelimiter, at + FrameDelimiter.size()))
        ++delimiterCount;
    ends.reserve(delimiterCount + 1);

    Finder delimiters(entry, FrameDelimiter);
    Finder trailers(entry, RegionTrailer);
    std::size_t budget = WalkBudget(entry);
    std::size_t frameStart = 0;
    std::size_t pos = 0;
    while (pos < entry.size()) {
        if (delimiters.From(pos) == pos) {
            ends.push_back(static_cast<std::uint32_t>(pos));
            pos += FrameDelimiter.size();
            frameStart = pos;
            continue;
        }
        // A record counts when its trailer comes before the delimiter that ends the frame;
        // delimiter bytes inside its image do not end the frame.
        if (const auto record = ReadRecordSpan(entry, pos, budget, trailers);
            record && record->trailer < entry.size() && record->trailer < delimiters.From(record->imageEnd)) {
            pos = record->trailer + RegionTrailer.size();
            continue;
        }
        // No record here: the frame ends at the next delimiter, as plain splitting has it.
        pos = delimiters.From(pos);
    }
    if (frameStart < entry.size()) ends.push_back(static_cast<std::uint32_t>(entry.size()));
    return ends;
}

ByteView FrameAt(ByteView entry, const std::vector<std::uint32_t>& ends, std::size_t index) {
    const std::size_t start = index == 0 ? 0 : std::size_t{ends[index - 1]} + FrameDelimiter.size();
    return entry.subspan(start, ends[index] - start);
}

std::vector<ByteView> SplitFrames(ByteView entry) {
    const std::vector<std::uint32_t> ends = FindFrameEnds(entry);
    std::vector<ByteView> frames;
    frames.reserve(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) frames.push_back(FrameAt(entry, ends, i));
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
