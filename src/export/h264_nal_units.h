// H.264 byte streams as encoders hand them out: NAL units behind start codes (00 00 01 or
// 00 00 00 01). MP4 stores the same units behind their lengths instead, and keeps the sequence
// and picture parameter sets apart in the track's description.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/byte_buffer.h"

namespace glimwell {

// NAL unit types that the MP4 path treats apart.
inline constexpr std::uint8_t kNalIdrSlice = 5;
inline constexpr std::uint8_t kNalSequenceParameterSet = 7;
inline constexpr std::uint8_t kNalPictureParameterSet = 8;
inline constexpr std::uint8_t kNalAccessUnitDelimiter = 9;

// The units of a byte stream in order, without their start codes; bytes before the first start
// code and empty units are dropped. The zero bytes of a following four-byte start code do not
// belong to the unit before it.
std::vector<ByteView> SplitNalUnits(ByteView stream);

inline std::uint8_t NalType(ByteView unit) { return unit.empty() ? 0 : unit[0] & 0x1F; }

}  // namespace glimwell
