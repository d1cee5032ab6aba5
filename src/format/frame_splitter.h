// Splits a recording's frames entry into frames and a frame into records by their structure:
// each record is a header, an image whose own headers give its length, and the trailer. An image
// may hold the trailer or delimiter bytes by chance; walking the structure steps over them
// where plain splitting would cut the recording there. Where the structure does not parse
// (foreign or damaged data), the plain split at the next trailer or delimiter takes over, so a
// recording without such collisions splits exactly as plain splitting splits it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "format/frame_format.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// The largest frame a reader holds: every region of an 8K screen as 32-bit BMPs fits. A larger
// frame is skipped (it reads as empty) and reading goes on at the delimiter after it, so no
// file decides how much memory a reader takes; no image is measured beyond this either.
inline constexpr std::size_t kMaxFrameBytes = 160u << 20;

// The end of the frame that starts at bytes[0], found by the rules above: the position of the
// delimiter that ends it, or bytes.size() when `final` (no bytes follow these) and none does.
// Nothing when the answer could change with more bytes: the caller reads more and asks again.
// `offset` is where bytes[0] lies in the entry. Walking images is held to a budget that grows
// with the offset (twice the bytes before, plus `maxWindow`), so hostile data costs linear
// time; `spent` carries what earlier frames used and is updated once the answer is given. No
// image is measured over more than `maxWindow` bytes.
std::optional<std::size_t> FindFrameEnd(ByteView bytes, std::uint64_t offset, bool final, std::uint64_t& spent,
                                        std::size_t maxWindow);

// Every frame of a whole entry held in memory, as views into it, split as a FrameStream over
// the same entry splits it (tests and the fuzz target compare the two); a frame longer than
// `maxFrameBytes` is an empty view where it starts.
std::vector<ByteView> SplitFrames(ByteView framesEntry, std::size_t maxFrameBytes = kMaxFrameBytes);

// The records of one frame, as the renderer draws them: nothing for a frame shorter than a
// trailer; records without the header's two FF FF marks are left out. The first `maxRecords`
// only, when the frame holds more.
std::vector<DecodedRecord> ReadRecords(ByteView frame, std::size_t maxRecords = SIZE_MAX);

}  // namespace glimwell
