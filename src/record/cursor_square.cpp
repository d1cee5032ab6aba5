// Cursor square geometry and what a tick sends for the cursor.
#include "record/cursor_square.h"

namespace glimwell {

PixelRect CursorRegion(const CursorSquare& square, std::int32_t screenWidth, std::int32_t screenHeight) {
    PixelRect r{square.x, square.y, square.x + square.width, square.y + square.height};
    if (r.right > screenWidth) r.right = screenWidth;
    if (r.bottom > screenHeight) r.bottom = screenHeight;
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    return r;
}

bool SquareInside(const CursorSquare& square, const PixelRect& region) {
    return square.x >= region.left && square.x + square.width <= region.right && square.y >= region.top &&
           square.y + square.height <= region.bottom;
}

bool SquareOverlaps(const CursorSquare& square, const PixelRect& region) {
    return square.x < region.right && region.left < square.x + square.width && square.y < region.bottom &&
           region.top < square.y + square.height;
}

CursorPlan PlanCursor(const CursorSquare& last, const CursorSquare& now, bool handleChanged,
                      const std::vector<PixelRect>& changed, std::int32_t screenWidth, std::int32_t screenHeight) {
    bool lastCovered = false;
    bool nowPaintedOver = false;
    for (const PixelRect& region : changed) {
        lastCovered = lastCovered || SquareInside(last, region);
        nowPaintedOver = nowPaintedOver || SquareOverlaps(now, region);
    }
    // A different place, a different size at the same place, or a cursor now hidden leaves the
    // old cursor behind in the player's picture unless a region already covered it.
    const bool moved = !last.SamePlace(now);
    CursorPlan plan;
    if (last.shown && (moved || !now.shown) && !lastCovered) {
        const PixelRect erase = CursorRegion(last, screenWidth, screenHeight);
        if (erase.HasPixels()) plan.erase = erase;
    }
    if (now.shown && (moved || handleChanged || nowPaintedOver || !last.shown))
        plan.draw = CursorRegion(now, screenWidth, screenHeight);
    return plan;
}

}  // namespace glimwell
