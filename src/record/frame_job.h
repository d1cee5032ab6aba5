// FrameJob: what one tick hands to the encoders: the pixels of each region to send, copied out
// of the reference picture at that moment, in the order the frame's records must have. A job
// without regions is an empty frame.
#pragma once

#include <cstdint>
#include <vector>

#include "record/byte_pool.h"
#include "record/pixel_view.h"

namespace glimwell {

struct RegionPixels {
    std::int32_t x = 0;  // top-left on the screen
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    PooledBytes bgrx;  // top-down rows of width * 4 bytes

    PixelView View() const { return {bgrx.data(), static_cast<std::ptrdiff_t>(width) * 4, width, height, 32}; }
};

struct FrameJob {
    std::vector<RegionPixels> regions;
};

// Why a tick's frame could not be made whole: memory ran out, or an image library refused.
enum class TickFailure { OutOfMemory, EncoderFailed };

}  // namespace glimwell
