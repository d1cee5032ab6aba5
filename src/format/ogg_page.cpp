// Writing and reading Ogg pages; byte layout at named offsets, every size checked before use.
#include "format/ogg_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byte_io.h"

namespace glimwell {

namespace {

constexpr std::uint8_t kCapture[] = {'O', 'g', 'g', 'S'};
// Offsets into the 27-byte header in the order BuildOggPage writes it: version, flags, an
// eight-byte granule, four bytes each of serial, sequence and checksum, then the segment count.
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kFlagsOffset = 5;
constexpr std::size_t kGranuleOffset = 6;
constexpr std::size_t kSerialOffset = 14;
constexpr std::size_t kSequenceOffset = 18;
constexpr std::size_t kCrcOffset = 22;
constexpr std::size_t kSegmentCountOffset = 26;

// Builds the CRC table at compile time: entry i is i in the top byte after eight steps of the
// header's polynomial, most significant bit first.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Little-endian: the loop starts at the last byte, so p[0] ends in the lowest eight bits.
std::uint64_t ReadU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::uint32_t OggCrc(ByteView bytes, std::uint32_t crc) {
    // Mixes the CRC's top byte with the next input byte to index the table; passing an earlier
    // result as crc continues one CRC over several pieces.
    for (std::uint8_t b : bytes) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ b) & 0xFF];
    return crc;
}

// Full segments of 255 plus one shorter closing value, 0 when the size is a multiple of 255: 300
// bytes take 2 values (255, 45), 510 take 3 (255, 255, 0), and an empty packet takes 1.
std::size_t OggLacingSize(std::size_t packetBytes) { return packetBytes / 255 + 1; }

Bytes BuildOggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t serial, std::uint32_t sequence,
                   const std::vector<ByteView>& packets) {
    Bytes page;
    std::size_t segments = 0;
    std::size_t body = 0;
    for (ByteView packet : packets) {
        segments += OggLacingSize(packet.size());
        body += packet.size();
    }
    page.reserve(kOggPageHeaderSize + segments + body);
    ByteWriter out(page);
    out.Raw(kCapture);
    out.U8(0);
    out.U8(flags);
    out.U64(granule);
    out.U32(serial);
    out.U32(sequence);
    out.U32(0);  // the checksum, filled in below
    out.U8(static_cast<std::uint8_t>(segments));
    for (ByteView packet : packets) {
        for (std::size_t left = packet.size(); left >= 255; left -= 255) out.U8(255);
        out.U8(static_cast<std::uint8_t>(packet.size() % 255));
    }
    for (ByteView packet : packets) out.Raw(packet);
    // The sum runs over the whole page while the checksum field is still zero, the same state Next
    // recreates before it compares.
    out.PatchU32(kCrcOffset, OggCrc(page));
    return page;
}

OggPageReader::OggPageReader(ByteSupply supply) : supply_(std::move(supply)) {}

bool OggPageReader::Fill(std::size_t size, bool atPageStart) {
    const std::size_t start = page_.size();
    page_.resize(start + size);
    std::size_t got = 0;
    while (got < size) {
        const std::optional<std::size_t> n = supply_(page_.data() + start + got, size - got);
        if (!n) {
            problem_ = OggProblem::ReadFailed;
            return false;
        }
        if (*n == 0) {
            // The end of the bytes between pages is a clean end; inside one it is a cut.
            if (!(atPageStart && got == 0)) problem_ = OggProblem::Truncated;
            return false;
        }
        // Clamped so that a supply reporting more than it was asked for cannot push got past size.
        got += std::min(*n, size - got);
    }
    return true;
}

std::optional<OggPage> OggPageReader::Next() {
    // Once reading has ended, at a clean end or a problem, every later call returns nothing
    // without touching the supply.
    if (ended_) return std::nullopt;
    // Clearing page_ ends the life of the previous page's body view.
    page_.clear();
    if (!Fill(kOggPageHeaderSize, true)) {
        ended_ = true;
        return std::nullopt;
    }
    const auto fail = [&](OggProblem problem) -> std::optional<OggPage> {
        problem_ = problem;
        ended_ = true;
        return std::nullopt;
    };
    if (std::memcmp(page_.data(), kCapture, sizeof kCapture) != 0) return fail(OggProblem::NotOgg);
    if (page_[kVersionOffset] != 0) return fail(OggProblem::BadVersion);
    const std::size_t segments = page_[kSegmentCountOffset];
    if (!Fill(segments, false)) {
        ended_ = true;
        return std::nullopt;
    }
    std::size_t body = 0;
    // Each lacing value is at most 255, so the body stays within kOggMaxBodyBytes whatever the
    // table holds.
    for (std::size_t i = 0; i < segments; ++i) body += page_[kOggPageHeaderSize + i];
    if (!Fill(body, false)) {
        ended_ = true;
        return std::nullopt;
    }
    const std::uint32_t stored = ReadU32(page_.data() + kCrcOffset);
    // Zeroed because the writer summed the page with this field at zero; the stored value was read
    // out first.
    std::memset(page_.data() + kCrcOffset, 0, 4);
    if (OggCrc(page_) != stored) return fail(OggProblem::CrcMismatch);

    OggPage page;
    page.flags = page_[kFlagsOffset];
    page.granule = ReadU64(page_.data() + kGranuleOffset);
    page.serial = ReadU32(page_.data() + kSerialOffset);
    page.sequence = ReadU32(page_.data() + kSequenceOffset);
    page.lacing.assign(page_.begin() + kOggPageHeaderSize, page_.begin() + kOggPageHeaderSize + segments);
    page.body = ByteView(page_).subspan(kOggPageHeaderSize + segments, body);
    // Advanced only after a page passes every check, so Offset covers just the pages handed out.
    offset_ += page_.size();
    return page;
}

ByteSupply MemorySupply(ByteView bytes) {
    return [bytes, at = std::size_t{0}](std::uint8_t* out, std::size_t size) mutable -> std::optional<std::size_t> {
        // Gives at most what remains and 0 once at reaches the end, which Fill takes as the end of
        // the bytes; this supply never fails.
        const std::size_t n = std::min(size, bytes.size() - at);
        if (n) std::memcpy(out, bytes.data() + at, n);
        at += n;
        return n;
    };
}

}  // namespace glimwell
