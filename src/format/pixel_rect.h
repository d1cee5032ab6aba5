// A rectangle of screen pixels: {left, top, right, bottom}, right and bottom exclusive.
#pragma once

#include <algorithm>
#include <cstdint>

namespace glimwell {

struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool HasPixels() const { return right > left && bottom > top; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both (either may be empty).
inline PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (!a.HasPixels()) return b;
    if (!b.HasPixels()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The part of `rect` inside `clip`; without pixels when they do not meet.
inline PixelRect Intersect(const PixelRect& rect, const PixelRect& clip) {
    return {std::max(rect.left, clip.left), std::max(rect.top, clip.top), std::min(rect.right, clip.right),
            std::min(rect.bottom, clip.bottom)};
}

// True when every pixel of `inner` lies in `outer` (an empty `inner` always).
inline bool Contains(const PixelRect& outer, const PixelRect& inner) {
    if (!inner.HasPixels()) return true;
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace glimwell
