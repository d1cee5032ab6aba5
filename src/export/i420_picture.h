// A picture as the H.264 encoder takes it: 8-bit Y, U and V planes, chroma at half the width
// and height, in BT.601 studio range. The size is the picture's rounded up to even; the
// extra column and row repeat the last ones. Conversion runs on a rectangle only, so a frame
// that changed a small part of the screen costs only that part.
#pragma once

#include <cstdint>

#include "format/pixel_rect.h"
#include "format/picture_view.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// Converts `area` of `picture`, widened to even edges, into I420 planes laid out for the whole
// picture (chroma planes (width + 1) / 2 wide). Pixels outside the widened area are not touched.
void ConvertToI420(const PictureView& picture, const PixelRect& area, std::uint8_t* y, int strideY, std::uint8_t* u,
                      std::uint8_t* v, int strideUv);

class I420Picture {
public:
    // Black, for a `width` x `height` picture.
    I420Picture(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }  // even
    std::int32_t Height() const { return height_; }
    int StrideY() const { return width_; }
    int StrideUv() const { return width_ / 2; }
    const std::uint8_t* Y() const { return y_.data(); }
    const std::uint8_t* U() const { return u_.data(); }
    const std::uint8_t* V() const { return v_.data(); }

    // Converts `area` of `picture` (the size given to the constructor), widened to even edges.
    void Convert(const PictureView& picture, const PixelRect& area);

private:
    std::int32_t width_;
    std::int32_t height_;
    Bytes y_, u_, v_;
};

}  // namespace glimwell
