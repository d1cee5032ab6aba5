// Our MP4 muxer for one H.264 video track and, optionally, one AAC sound track, written for fast
// start: the finished file reads ftyp, moov, mdat, so a browser can play it while it downloads.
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
//
// Sound packets wait in memory until the video chunk they accompany is complete and are then
// written as one chunk of their own in front of the next video chunk, so the two tracks lie
// interleaved in mdat and a player reading in file order never seeks far for either.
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

// An AAC-LC track as `mp4a` with `esds`. The encoder's priming samples lead the first packet;
// an edit list removes them, so the sound starts with the first picture.
struct Mp4AudioFormat {
    std::uint32_t sampleRate = 48000;  // also the track's timescale
    std::uint16_t channels = 2;
    std::uint32_t bitRate = 128000;     // the encoder's average, for `esds`
    Bytes audioSpecificConfig;          // the decoder's configuration, from the encoder
    std::uint32_t primingSamples = 0;   // left out by the edit list
};

inline constexpr std::uint32_t kSamplesPerChunk = 32;

class Mp4Muxer {
public:
    // `maxSamples`: how many samples AddSample may bring at most; `maxAudioPackets` how many
    // AddAudioPacket may (0 without a sound track).
    Mp4Muxer(OutputFile& file, std::uint32_t maxSamples, std::uint32_t maxAudioPackets = 0)
        : file_(file), maxSamples_(maxSamples), maxAudioPackets_(maxAudioPackets) {}

    // Writes ftyp and the reserved room. With `audio`, the file gets a sound track too.
    bool Begin(const Mp4TrackFormat& format, const Mp4AudioFormat* audio = nullptr);
    // One access unit in Annex-B form, shown for `duration` units. The first sequence and picture
    // parameter sets seen are kept for `avcC`; parameter sets and delimiters are not stored in samples.
    bool AddSample(ByteView accessUnit, std::uint32_t duration, bool keyFrame);
    // The last sample stays on screen `duration` units longer (an encoder that skipped a frame).
    void ExtendLastSample(std::uint32_t duration);
    // One AAC packet of `duration` samples (1024 for AAC-LC), priming included. Packets should
    // come before the video samples they play with: they are written in front of the next
    // video chunk.
    bool AddAudioPacket(ByteView packet, std::uint32_t duration);
    // How many samples the sound plays after the priming; the edit list ends there.
    void SetAudioLength(std::uint64_t samples) { audioLength_ = samples; }
    // Writes moov into the room and the mdat header.
    bool Finish();

    std::wstring Reason() const { return reason_; }

    // Room kept for moov, for `maxSamples` samples and `maxAudioPackets` sound packets.
    static std::uint64_t MoovRoom(std::uint32_t maxSamples, std::uint32_t maxAudioPackets = 0);

private:
    Bytes BuildMoov() const;
    std::uint32_t AudioEditDuration() const;  // in the movie's timescale
    void BuildAudioTrak(Bytes& out, std::uint32_t editDuration) const;
    bool FlushAudioChunk();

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
    std::vector<std::uint64_t> chunkOffsets_;  // where each video chunk starts

    bool hasAudio_ = false;
    std::uint32_t maxAudioPackets_;
    Mp4AudioFormat audio_;
    std::uint64_t audioLength_ = 0;
    Bytes pendingAudio_;  // packets not yet written, with their sizes
    std::vector<std::uint32_t> pendingAudioSizes_;
    std::vector<std::uint32_t> audioSizes_;
    std::vector<std::uint32_t> audioDurations_;
    struct AudioChunk {
        std::uint64_t offset;
        std::uint32_t packets;
    };
    std::vector<AudioChunk> audioChunks_;
    std::wstring reason_;
};

}  // namespace glimwell
