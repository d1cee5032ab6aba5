// Writing and reading region records.
#include "format/frame_format.h"

#include <algorithm>

#include "platform/byte_io.h"

namespace glimwell {
namespace {

// The player's test for a well-formed record: splitting at FF FF into at most three parts
// gives exactly three, i.e. the pair occurs at least twice without overlapping.
bool HasThreeParts(ByteView record) {
    // FindBytes returns the size when there is no match. The second search starts past the first
    // pair, so overlapping pairs count once. Example: FF FF FF finds a pair at 0, then nothing
    // from 2, so the record is rejected.
    const std::size_t first = FindBytes(record, kRecordMark);
    if (first == record.size()) return false;
    return FindBytes(record, kRecordMark, first + kRecordMark.size()) != record.size();
}

}  // namespace

// The layout puts marks at offsets 0, 4 and 8 and x and y at 2 and 6, matching kRecordMarkOffsets,
// kRecordXOffset and kRecordYOffset. The casts keep only 16-bit values of x and y.
void AppendRecordHeader(Bytes& out, std::int32_t x, std::int32_t y) {
    ByteWriter w(out);
    w.Raw(kRecordMark);
    w.I16(static_cast<std::int16_t>(x));
    w.Raw(kRecordMark);
    w.I16(static_cast<std::int16_t>(y));
    w.Raw(kRecordMark);
}

void AppendRecordTrailer(Bytes& out) { out.insert(out.end(), RegionTrailer.begin(), RegionTrailer.end()); }

bool HasRecordHeader(ByteView bytes, std::size_t pos) {
    // Comparing `pos` first keeps the subtraction from wrapping below zero.
    if (pos > bytes.size() || bytes.size() - pos < kRecordHeaderSize) return false;
    for (std::size_t mark : kRecordMarkOffsets)
        if (bytes[pos + mark] != kRecordMark[0] || bytes[pos + mark + 1] != kRecordMark[1]) return false;
    return true;
}

DecodedRecord ReadRecordHeader(ByteView record) {
    DecodedRecord decoded;
    // The optional is dereferenced unchecked. The record must hold at least kRecordHeaderSize
    // bytes, and the marks are not checked here.
    decoded.x = static_cast<std::int16_t>(*ReadU16At(record, kRecordXOffset));
    decoded.y = static_cast<std::int16_t>(*ReadU16At(record, kRecordYOffset));
    decoded.payload = record.subspan(kRecordHeaderSize);
    return decoded;
}

void AppendRegionRecord(Bytes& out, std::int32_t x, std::int32_t y, ByteView payload) {
    out.reserve(out.size() + kRecordOverhead + payload.size());
    AppendRecordHeader(out, x, y);
    out.insert(out.end(), payload.begin(), payload.end());
    AppendRecordTrailer(out);
}

bool PayloadCollides(ByteView payload) {
    return FindBytes(payload, RegionTrailer) != payload.size() ||
           FindBytes(payload, FrameDelimiter) != payload.size();
}

std::vector<DecodedRecord> ReadFrameRecords(ByteView frame, std::size_t from, std::size_t maxRecords) {
    std::vector<DecodedRecord> records;
    if (frame.size() < RegionTrailer.size()) return records;
    // Piece by piece, so that a frame of countless tiny pieces costs no list of them all.
    for (std::size_t start = from; start < frame.size() && records.size() < maxRecords;) {
        // With no trailer left, `trailer` is the frame's size, so the piece is the tail after the
        // last trailer.
        const std::size_t trailer = FindBytes(frame, RegionTrailer, start);
        const ByteView piece = frame.subspan(start, trailer - start);
        // An empty piece between two trailers fails the size test and is skipped.
        if (piece.size() >= kRecordHeaderSize && HasThreeParts(piece)) records.push_back(ReadRecordHeader(piece));
        if (trailer == frame.size()) break;
        start = trailer + RegionTrailer.size();
    }
    return records;
}

std::optional<std::size_t> LastFrameDelimiterEnd(ByteView bytes) {
    // Searching the reversed bytes for the reversed delimiter finds its last occurrence. `rend() -
    // hit` is one past its last byte. Example: a delimiter at offsets 5–14 gives 15.
    const auto hit = std::search(bytes.rbegin(), bytes.rend(), FrameDelimiter.rbegin(), FrameDelimiter.rend());
    if (hit == bytes.rend()) return std::nullopt;
    return static_cast<std::size_t>(bytes.rend() - hit);
}

}  // namespace glimwell
