// Ogg pages: the framing of the sound tracks. A writer lays packets into pages with their CRC;
// a reader takes pages back from any byte supply with every size bounded, so a damaged or
// hostile track costs at most one page of memory and ends with a reason, and a track cut at any
// byte gives back every page that was complete before the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::size_t kOggPageHeaderSize = 27;  // up to and including the segment count
inline constexpr std::size_t kOggMaxSegments = 255;
inline constexpr std::size_t kOggMaxBodyBytes = kOggMaxSegments * 255;
inline constexpr std::size_t kOggMaxPageBytes = kOggPageHeaderSize + kOggMaxSegments + kOggMaxBodyBytes;
// A page on which no packet ends carries this granule position.
inline constexpr std::uint64_t kOggNoGranule = ~std::uint64_t{0};

// Header-type flags.
inline constexpr std::uint8_t kOggContinued = 0x01;  // the first packet began on an earlier page
inline constexpr std::uint8_t kOggFirstPage = 0x02;  // beginning of stream
inline constexpr std::uint8_t kOggLastPage = 0x04;   // end of stream

// CRC-32 of Ogg pages: polynomial 0x04C11DB7, not reflected, starting at 0, no final xor.
std::uint32_t OggCrc(ByteView bytes, std::uint32_t crc = 0);

// One whole page built from complete packets (none continued from or onto another page). Each
// packet must be shorter than kOggMaxBodyBytes and all of them must fit kOggMaxSegments lacing
// values; OggLacingSize says how many a packet takes.
Bytes BuildOggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t serial, std::uint32_t sequence,
                   const std::vector<ByteView>& packets);
std::size_t OggLacingSize(std::size_t packetBytes);

struct OggPage {
    std::uint8_t flags = 0;
    std::uint64_t granule = kOggNoGranule;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> lacing;  // the segment table
    ByteView body;                     // valid until the reader's next call
};

enum class OggProblem {
    None,
    Truncated,    // the bytes end inside a page (a file cut short): the pages before it were read
    NotOgg,       // no page starts where one must
    BadVersion,   // a page of a stream version other than 0
    CrcMismatch,  // a page whose bytes do not match its checksum
    ReadFailed,   // the byte supply failed
};

// Fills `out` with up to `size` bytes and returns how many; 0 at the end; nothing when the
// supply fails.
using ByteSupply = std::function<std::optional<std::size_t>(std::uint8_t* out, std::size_t size)>;

class OggPageReader {
public:
    explicit OggPageReader(ByteSupply supply);

    // The next page; nothing at the end of the bytes or at a problem (Problem says which; a
    // clean end leaves None). Pages are read only whole and checked before they are handed out.
    std::optional<OggPage> Next();
    OggProblem Problem() const { return problem_; }
    // Bytes taken from the supply for the pages handed out so far.
    std::uint64_t Offset() const { return offset_; }

private:
    // Reads exactly `size` more bytes into page_; false at the end or a failure (problem_ set).
    bool Fill(std::size_t size, bool atPageStart);

    ByteSupply supply_;
    Bytes page_;
    OggProblem problem_ = OggProblem::None;
    bool ended_ = false;
    std::uint64_t offset_ = 0;
};

// A supply over bytes in memory.
ByteSupply MemorySupply(ByteView bytes);

}  // namespace glimwell
