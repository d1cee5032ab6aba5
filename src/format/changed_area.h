// ChangedArea: what the frames of one stretch of a recording change, in a few rectangles, so that
// a seek can tell without reading a stretch whether later frames paint over all of it. It keeps
// two lists, both in the recording's coordinates (not clipped to any picture):
//  - touched: rectangles that together hold every record of the stretch (merged when there are
//    too many, so they may hold more);
//  - painted: rectangles that some record of the stretch paints whole, each with the first frame
//    that paints it (some records may be left out, never one that was not there).
// A record paints its rectangle whole only when the player draws it: the frame's records must
// fit the player's budget for a frame, so the dearest frame's cost is kept too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/pixel_rect.h"
#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::size_t kMaxChangedRects = 8;

struct PaintedRect {
    PixelRect rect;
    std::uint64_t frame = 0;
    bool operator==(const PaintedRect&) const = default;
};

class ChangedArea {
public:
    // Adds the records of frame `number`: those SelectRecordsToDraw may pick on any picture.
    void AddFrame(ByteView frame, std::uint64_t number);
    // Adds one record's rectangle.
    void Add(const PixelRect& rect, std::uint64_t frame);
    // Notes what one frame's records cost together (RecordCost units).
    void NoteFrameCost(std::uint64_t cost);

    const std::vector<PixelRect>& Touched() const { return touched_; }
    const std::vector<PaintedRect>& Painted() const { return painted_; }
    std::uint64_t MaxFrameCost() const { return maxFrameCost_; }

private:
    std::vector<PixelRect> touched_;
    std::vector<PaintedRect> painted_;
    std::uint64_t maxFrameCost_ = 0;
};

// The frames [first, end) of a recording and what they change.
struct FrameStretch {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    ChangedArea changes;
};

// True when the rectangles of `region` together hold every pixel of `rect` (an empty `rect`
// always). Gives false, never a wrong true, when the pieces to check grow past a bound.
bool RegionCovers(const std::vector<PixelRect>& region, const PixelRect& rect);

}  // namespace glimwell
