// Which frames a seek's replay has to read. The picture after a frame is, at each pixel, what the
// last record painting there left; a stretch of frames whose records all lie where later frames
// of the replay paint whole cannot show through, so the replay need not read it at all. Walking
// back from the target, the plan keeps the area that the stretches it reads paint whole, and
// leaves out every stretch inside that area.
#pragma once

#include <cstdint>
#include <vector>

#include "format/changed_area.h"

namespace glimwell {

// Frames first to last, both included.
struct FrameSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool operator==(const FrameSpan&) const = default;
};

// The spans of frames in (from, target] that a replay onto a picture of the given size reads, in
// order; frames that no stretch describes are always read. Without stretches, the whole range.
std::vector<FrameSpan> PlanReplay(const std::vector<FrameStretch>& stretches, std::int64_t from,
                                  std::int64_t target, std::int32_t pictureWidth, std::int32_t pictureHeight);

}  // namespace glimwell
