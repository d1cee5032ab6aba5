// Planning a seek's replay from what each stretch of frames changes.
#include "play/replay_plan.h"

#include <algorithm>

#include "format/record_selection.h"

namespace glimwell {

namespace {

// The area painted whole is kept as at most this many rectangles; more are not added, which can
// only make the plan read more.
constexpr std::size_t kMaxPaintedRects = 64;

}  // namespace

std::vector<FrameSpan> PlanReplay(const std::vector<FrameStretch>& stretches, std::int64_t from,
                                  std::int64_t target, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    std::vector<FrameSpan> spans;  // latest first while planning
    const auto read = [&spans](std::int64_t first, std::int64_t last) {
        if (!spans.empty() && spans.back().first == last + 1)
            spans.back().first = first;
        else
            spans.push_back({first, last});
    };
    const PixelRect picture{0, 0, pictureWidth, pictureHeight};
    const std::uint64_t budget = FrameBudget(pictureWidth, pictureHeight);
    std::vector<PixelRect> painted;  // what the spans read so far paint whole
    bool allPainted = false;
    std::int64_t next = target;  // frames (from, next] are still to be planned
    for (auto it = stretches.rbegin(); it != stretches.rend() && next > from && !allPainted; ++it) {
        const std::int64_t first = std::max(static_cast<std::int64_t>(it->first), from + 1);
        const std::int64_t last = std::min(static_cast<std::int64_t>(it->end) - 1, next);
        if (last < first) continue;
        if (last < next) read(last + 1, next);  // frames no stretch describes
        next = first - 1;
        const std::vector<PixelRect>& touched = it->changes.Touched();
        const bool showsThrough = std::any_of(touched.begin(), touched.end(), [&](const PixelRect& rect) {
            return !RegionCovers(painted, Intersect(rect, picture));
        });
        if (!showsThrough) continue;
        read(first, last);
        // A stretch with a frame over the player's budget may have records the player leaves out.
        if (it->changes.MaxFrameCost() > budget) continue;
        const std::size_t before = painted.size();
        for (const PaintedRect& p : it->changes.Painted()) {
            const PixelRect rect = Intersect(p.rect, picture);
            const auto frame = static_cast<std::int64_t>(p.frame);
            if (frame >= first && frame <= last && rect.HasPixels() && painted.size() < kMaxPaintedRects)
                painted.push_back(rect);
        }
        if (painted.size() != before) allPainted = RegionCovers(painted, picture);
    }
    if (next > from && !allPainted) read(from + 1, next);
    std::reverse(spans.begin(), spans.end());
    return spans;
}

}  // namespace glimwell
