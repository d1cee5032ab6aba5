// Our MP4 muxer for one H.264 video track, written for fast start: the finished file reads
// ftyp, moov, mdat, so a browser can play it while it downloads.
//
// How, in one pass: the number of frames is known before the first one is encoded, so Begin
// reserves room for the largest moov those frames can need right after ftyp, and the samples
// follow behind it. Finish writes the real moov into that room and closes the rest of it with
// a `free` box. No second pass and no temporary file: the disk cost is only that unused room,
// at most 16 bytes per frame (a minute at 25 frames per second: under 24 KB).
//
// Samples arrive as Annex-B access units and are stored with 4-byte lengths; the parameter sets
// go into `avcC` instead. Chunks hold kSamplesPerChunk samples; their offsets go into `stco`, or
// `co64` once the file passes 4 GiB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/output_file.h"

namespace glimwell {

// How the samples' numbers map to colours, as H.264 and the `colr` box code them.
struct VideoColour {
    std::uint8_t primaries = 1;  // BT.709, the primaries of sRGB screens
    std::uint8_t transfer = 13;  // sRGB (IEC 61966-2-1)
    std::uint8_t matrix = 6;     // BT.601 (SMPTE 170M)
    bool fullRange = false;      // studio range: Y 16..235
};

struct Mp4TrackFormat {
    std::int32_t width = 0;  // coded size, even
    std::int32_t height = 0;
    std::uint32_t timescale = 1000;  // sample durations count in these units per second
    VideoColour colour;
};

inline constexpr std::uint32_t kSamplesPerChunk = 32;

class Mp4Muxer {
public:
    // `maxSamples`: how many samples AddSample may bring at most.
    Mp4Muxer(OutputFile& file, std::uint32_t maxSamples) : file_(file), maxSamples_(maxSamples) {}

    // Writes ftyp and the reserved room.
    bool Begin(const Mp4TrackFormat& format);
    // One access unit in Annex-B form, shown for `duration` units. The first sequence and picture
    // parameter sets seen are kept for `avcC`; parameter sets and delimiters are not stored in samples.
    bool AddSample(ByteView accessUnit, std::uint32_t duration, bool keyFrame);
    // The last sample stays on screen `duration` units longer (an encoder that skipped a frame).
    void ExtendLastSample(std::uint32_t duration);
    // Writes moov into the room and the mdat header.
    bool Finish();

    std::wstring Reason() const { return reason_; }

    // Room kept for moov, for `maxSamples` samples.
    static std::uint64_t MoovRoom(std::uint32_t maxSamples);

private:
    Bytes BuildMoov() const;

    OutputFile& file_;
    std::uint32_t maxSamples_;
    Mp4TrackFormat format_;
    std::uint64_t roomStart_ = 0;     // where moov goes
    std::uint64_t mdatStart_ = 0;     // where the mdat header goes (16 bytes kept)
    std::uint64_t mdatPayload_ = 0;   // bytes of samples written so far
    Bytes sps_, pps_;
    std::vector<std::uint32_t> sizes_;
    std::vector<std::uint32_t> durations_;
    std::vector<std::uint32_t> keyFrames_;  // 1-based sample numbers
    std::wstring reason_;
};

}  // namespace glimwell
