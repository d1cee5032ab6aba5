// Splits a recording's frames entry into frames and a frame into records by their structure:
// each record is a header, an image whose own headers give its length, and the trailer. An image
// may hold the trailer or delimiter bytes by chance; walking the structure steps over them
// where plain splitting would cut the recording there. Where the structure does not parse
// (foreign or damaged data), the plain split at the next trailer or delimiter takes over, so a
// recording without such collisions splits exactly as plain splitting splits it.
#pragma once

#include <cstdint>
#include <vector>

#include "format/frame_format.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// Frames entries up to this size are split; their offsets fit 32 bits.
inline constexpr std::uint64_t kMaxFramesEntryBytes = UINT32_MAX;

// Where each frame of a frames entry ends: at the delimiter after it, or at the entry's end for
// a last frame without one. Each stretch before a delimiter is one frame (also an empty one),
// and the bytes after the last delimiter one more frame if there are any; frame k starts right
// after the delimiter of frame k - 1. Four bytes per frame; nothing for an entry larger than
// kMaxFramesEntryBytes.
std::vector<std::uint32_t> FindFrameEnds(ByteView framesEntry);

// Frame `index` of an entry whose ends FindFrameEnds gave.
ByteView FrameAt(ByteView framesEntry, const std::vector<std::uint32_t>& ends, std::size_t index);

// The same frames as views into the entry, for readers that want them all at once.
std::vector<ByteView> SplitFrames(ByteView framesEntry);

// The records of one frame, as the renderer draws them: nothing for a frame shorter than a
// trailer; records without the header's two FF FF marks are left out. The first `maxRecords`
// only, when the frame holds more.
std::vector<DecodedRecord> ReadRecords(ByteView frame, std::size_t maxRecords = SIZE_MAX);

}  // namespace glimwell
