// Ring geometry, the rings of a tick, what a tick sends for them, and drawing one.
#include "record/click_rings.h"

#include <algorithm>
#include <cmath>

namespace glimwell {

namespace {

// Kept in red, green, blue order; DrawRing writes the pixel bytes in blue, green, red order.
struct Colour {
    std::uint8_t red, green, blue;
};

// Amber for the left button, azure for the right: both bright on black, and edged in black on
// white. They differ in hue and in brightness, so they also tell apart for colour-blind viewers.
constexpr Colour kLeftColour{255, 176, 0};
constexpr Colour kRightColour{0, 150, 255};
// Painted in the band of width kRingEdge just outside the coloured band, on both sides of it.
constexpr Colour kEdgeColour{0, 0, 0};

std::uint8_t Blend(std::uint8_t under, std::uint8_t over, double opacity) {
    return static_cast<std::uint8_t>(std::lround(under + (over - under) * opacity));
}

}  // namespace

Ring RingAt(const Click& click, std::int64_t nowMs) {
    // Age as a fraction of the ring's life, clamped to 0..1: a click at 1000 seen at 1250 has age
    // 0.5, so radius 16 - 8 * 0.5 = 12 and opacity 0.7.
    const double age = std::clamp(static_cast<double>(nowMs - click.timeMs) / kRingLifeMs, 0.0, 1.0);
    Ring ring;
    ring.x = click.x;
    ring.y = click.y;
    ring.button = click.button;
    ring.radius = kRingStartRadius - (kRingStartRadius - kRingEndRadius) * age;
    ring.opacity = 1.0 - 0.6 * age;
    return ring;
}

// A square 2 * 19 + 1 = 39 pixels wide centred on the click, cut to the screen; a click off the
// screen gives a square without pixels.
PixelRect RingSquare(std::int32_t x, std::int32_t y, std::int32_t screenWidth, std::int32_t screenHeight) {
    return Intersect({x - kRingReach, y - kRingReach, x + kRingReach + 1, y + kRingReach + 1},
                     {0, 0, screenWidth, screenHeight});
}

// Clicks are dropped from the front only, so this relies on them being added in time order; a
// click exactly kRingLifeMs old is dropped.
std::vector<Ring> ClickRings::At(std::int64_t nowMs) {
    while (!clicks_.empty() && nowMs - clicks_.front().timeMs >= kRingLifeMs) clicks_.pop_front();
    std::vector<Ring> rings;
    for (const Click& click : clicks_)
        if (click.timeMs <= nowMs) rings.push_back(RingAt(click, nowMs));
    return rings;
}

RingPlan PlanRings(const std::vector<PixelRect>& lastDrawn, const std::vector<Ring>& rings,
                   const std::vector<PixelRect>& changed, std::int32_t screenWidth, std::int32_t screenHeight) {
    RingPlan plan;
    for (const Ring& ring : rings) {
        // Clicks at one place share one square, so it is sent once.
        const PixelRect square = RingSquare(ring.x, ring.y, screenWidth, screenHeight);
        if (square.HasPixels() && std::find(plan.draw.begin(), plan.draw.end(), square) == plan.draw.end())
            plan.draw.push_back(square);
    }
    const auto covers = [](const std::vector<PixelRect>& regions, const PixelRect& square) {
        return std::any_of(regions.begin(), regions.end(), [&](const PixelRect& r) { return Contains(r, square); });
    };
    // An old square needs no erase when a changed region re-sends the screen under it or a square
    // drawn this tick covers it.
    for (const PixelRect& square : lastDrawn) {
        if (covers(changed, square) || covers(plan.draw, square)) continue;
        if (std::find(plan.erase.begin(), plan.erase.end(), square) == plan.erase.end()) plan.erase.push_back(square);
    }
    return plan;
}

void DrawRing(const BgrxRows& pixels, const Ring& ring) {
    const Colour colour = ring.button == ClickButton::Left ? kLeftColour : kRightColour;
    const PixelRect area = RingSquare(ring.x, ring.y, pixels.width, pixels.height);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = pixels.top + static_cast<std::ptrdiff_t>(y) * pixels.stride;
        for (std::int32_t x = area.left; x < area.right; ++x) {
            // Distance from the ring's middle line: with radius 12, a pixel 13 away is coloured,
            // 14 away is edge, 15 away is skipped.
            const double distance = std::abs(std::hypot(x - ring.x, y - ring.y) - ring.radius);
            if (distance > kRingHalfBand + kRingEdge) continue;
            const Colour& paint = distance <= kRingHalfBand ? colour : kEdgeColour;
            // Four bytes a pixel; the fourth, unused byte is left as it was.
            std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
            p[0] = Blend(p[0], paint.blue, ring.opacity);
            p[1] = Blend(p[1], paint.green, ring.opacity);
            p[2] = Blend(p[2], paint.red, ring.opacity);
        }
    }
}

}  // namespace glimwell
