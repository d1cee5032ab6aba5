// The square of screen that holds the mouse cursor: where it is, when a changed region covers
// it or lies near it, and the part of it that can be encoded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/pixel_rect.h"

namespace glimwell {

// A cursor is sent as a square of this side, or as large as its own image where that is larger
// (cursors drawn above 96 DPI), so that it is never cut off.
inline constexpr std::int32_t kCursorSquareSide = 32;

struct CursorSquare {
    std::int32_t x = 0;  // top-left: cursor position minus hot spot
    std::int32_t y = 0;
    std::int32_t width = kCursorSquareSide;
    std::int32_t height = kCursorSquareSide;
    // False while the system does not show the cursor (a film played full screen, a game, a
    // presentation): then the square holds no cursor.
    bool shown = true;
    bool operator==(const CursorSquare&) const = default;
    bool SamePlace(const CursorSquare& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

constexpr std::int32_t CursorSquareSide(std::int32_t imageSide) { return std::max(kCursorSquareSide, imageSide); }

// The square clamped to the screen. May be without pixels when the square lies off the screen.
PixelRect CursorRegion(const CursorSquare& square, std::int32_t screenWidth, std::int32_t screenHeight);

// The whole square lies inside the region, so re-sending the region erased the cursor there.
bool SquareInside(const CursorSquare& square, const PixelRect& region);
// The square and the region share pixels, so sending the region painted over part of the
// cursor in the player's picture.
bool SquareOverlaps(const CursorSquare& square, const PixelRect& region);

// What one tick sends for the cursor after its changed regions: the screen under the square as
// last sent, then the cursor drawn in its square now.
struct CursorPlan {
    // Set when a shown cursor moved, changed size or was hidden, and no changed region covered
    // its square whole.
    std::optional<PixelRect> erase;
    // Set when the cursor is shown and its square moved, the cursor handle changed, it was
    // hidden before, or a changed region overlaps the square (sending that region painted over
    // the cursor in the player's picture). Never set while the cursor is hidden.
    std::optional<PixelRect> draw;
};

CursorPlan PlanCursor(const CursorSquare& last, const CursorSquare& now, bool handleChanged,
                      const std::vector<PixelRect>& changed, std::int32_t screenWidth, std::int32_t screenHeight);

}  // namespace glimwell
