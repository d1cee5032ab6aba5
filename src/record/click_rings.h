// Rings that show where the mouse was pressed: each press leaves a ring around the pointer's
// hot spot for kRingLifeMs, shrinking and fading, in one colour for the left button and another
// for the right. Rings are drawn as the cursor is: into the records a tick sends, over the
// reference picture only while those records are copied out, and erased by a later record once
// they end, so every player shows them and change detection never sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "format/pixel_rect.h"

namespace glimwell {

// About half a second: long enough to be seen at 1 frame per second's neighbours (4 frames at
// 8 fps), short enough not to hide what the click did.
inline constexpr std::int64_t kRingLifeMs = 500;
// The ring's middle line shrinks from this radius to kRingEndRadius over its life.
inline constexpr std::int32_t kRingStartRadius = 16;
inline constexpr std::int32_t kRingEndRadius = 8;
// Half the width of the coloured band, and the dark edge on either side of it that keeps the
// ring visible on white as the colour does on black.
inline constexpr double kRingHalfBand = 1.5;
inline constexpr double kRingEdge = 1.0;
// The square a ring is drawn in: its whole life fits in it, so it stays in one place.
inline constexpr std::int32_t kRingReach = kRingStartRadius + 3;

enum class ClickButton : std::uint8_t { Left, Right };

struct Click {
    std::int32_t x = 0;  // the hot spot, in screen pixels
    std::int32_t y = 0;
    ClickButton button = ClickButton::Left;
    std::int64_t timeMs = 0;  // on the clock the recording ticks by
};

struct Ring {
    std::int32_t x = 0, y = 0;
    ClickButton button = ClickButton::Left;
    double radius = kRingStartRadius;
    double opacity = 1.0;  // 0 .. 1 over the picture
};

// The ring of `click` at `nowMs`; its age must lie in [0, kRingLifeMs).
Ring RingAt(const Click& click, std::int64_t nowMs);
// The square that holds a ring of this click for its whole life, clamped to the screen.
PixelRect RingSquare(std::int32_t x, std::int32_t y, std::int32_t screenWidth, std::int32_t screenHeight);

// The clicks of a recording that still show: added as they come, in time order.
class ClickRings {
public:
    void Add(const Click& click) { clicks_.push_back(click); }
    // The rings shown at `nowMs`, oldest first: clicks at most kRingLifeMs old and not in the
    // future. Older clicks are forgotten.
    std::vector<Ring> At(std::int64_t nowMs);
    void Clear() { clicks_.clear(); }
    bool Empty() const { return clicks_.empty(); }

private:
    std::deque<Click> clicks_;
};

// What one tick sends for the rings, after its changed regions.
struct RingPlan {
    // Squares drawn by the last tick that no changed region covers and no ring of this tick
    // draws over: the screen under them is sent again.
    std::vector<PixelRect> erase;
    // This tick's ring squares, each once.
    std::vector<PixelRect> draw;
};

RingPlan PlanRings(const std::vector<PixelRect>& lastDrawn, const std::vector<Ring>& rings,
                   const std::vector<PixelRect>& changed, std::int32_t screenWidth, std::int32_t screenHeight);

// Rows of 32-bit blue, green, red, unused pixels, top row first; the stride may be negative (a
// bottom-up bitmap).
struct BgrxRows {
    std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Draws `ring` over the pixels, cut to them.
void DrawRing(const BgrxRows& pixels, const Ring& ring);

}  // namespace glimwell
