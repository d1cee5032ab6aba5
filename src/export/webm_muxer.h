// A minimal WebM (Matroska) muxer for one VP9 video track: the EBML header, a segment with its
// seek head, info (time scale 1 ms, duration) and track, then clusters of simple blocks, and cues that
// point at each cluster. Sizes that are known only at the end are patched in by seeking back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/output_file.h"

namespace glimwell {

class WebmMuxer {
public:
    explicit WebmMuxer(OutputFile& file) : file_(file) {}

    // Writes everything before the first frame.
    bool Begin(std::int32_t width, std::int32_t height);
    // One coded frame at `timeMs` from the start; times must not go backwards.
    bool AddFrame(ByteView frame, std::int64_t timeMs, bool keyFrame);
    // Writes the last cluster and the cues, and patches the segment size and the duration.
    bool Finish(double durationMs);

private:
    bool FlushCluster();

    OutputFile& file_;
    std::uint64_t segmentDataStart_ = 0;
    std::uint64_t durationPosition_ = 0;  // file positions of the values patched at the end
    std::uint64_t cuesPositionAt_ = 0;
    Bytes cluster_;  // the blocks of the open cluster
    std::int64_t clusterTime_ = -1;
    struct Cue {
        std::int64_t timeMs;
        std::uint64_t clusterPosition;  // from the start of the segment's data
    };
    std::vector<Cue> cues_;
};

}  // namespace glimwell
