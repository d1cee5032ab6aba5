// A minimal WebM (Matroska) muxer for one VP9 video track and, optionally, one Opus sound track:
// the EBML header, a segment with its seek head, info (time scale 1 ms, duration) and tracks, then
// clusters of simple blocks, and cues that point at each cluster. Sizes that are known only at
// the end are patched in by seeking back.
//
// Opus packets go in as they are. The decoder's first `preSkip` samples are the encoder's delay:
// CodecDelay says so, so a player drops them and the sound starts with the picture; a packet
// whose end lies past the sound's end carries DiscardPadding, which trims it to the sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/output_file.h"

namespace glimwell {

// An Opus track: the identification header (OpusHead, as Ogg carries it) and what it says.
struct WebmAudioFormat {
    Bytes opusHead;
    std::uint16_t channels = 2;
    std::uint16_t preSkip = 0;  // 48 kHz samples the decoder drops at the start
};

class WebmMuxer {
public:
    explicit WebmMuxer(OutputFile& file) : file_(file) {}

    // Writes everything before the first frame. With `audio`, the file gets a sound track too.
    bool Begin(std::int32_t width, std::int32_t height, const WebmAudioFormat* audio = nullptr);
    // One coded frame at `timeMs` from the start; times must not go backwards.
    bool AddFrame(ByteView frame, std::int64_t timeMs, bool keyFrame);
    // One Opus packet whose first sample (counting the pre-skip) plays at `timeNs`; the last
    // `discardPaddingNs` of it are not played. Packets and frames must come in time order
    // together, the sound of a stretch before the frame that follows it.
    bool AddAudio(ByteView packet, std::int64_t timeNs, std::int64_t discardPaddingNs = 0);
    // Writes the last cluster and the cues, and patches the segment size and the duration.
    bool Finish(double durationMs);

private:
    bool FlushCluster();
    bool OpenClusterFor(std::int64_t timeMs, bool keyFrame);

    OutputFile& file_;
    std::uint64_t segmentDataStart_ = 0;
    std::uint64_t durationPosition_ = 0;  // file positions of the values patched at the end
    std::uint64_t cuesPositionAt_ = 0;
    Bytes cluster_;  // the blocks of the open cluster
    std::int64_t clusterTime_ = -1;
    bool hasAudio_ = false;
    struct Cue {
        std::int64_t timeMs;
        std::uint64_t clusterPosition;  // from the start of the segment's data
    };
    std::vector<Cue> cues_;
};

}  // namespace glimwell
