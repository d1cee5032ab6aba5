// PngEncoder: 32-bit BGRX pixel rows to an 8-bit RGB PNG file with libspng over zlib, tuned for
// screen content (fast deflate, one cheap filter). The file decodes to exactly the given pixels.
#pragma once

#include "platform/byte_buffer.h"
#include "record/pixel_view.h"

namespace glimwell {

class PngEncoder {
public:
    // Appends the PNG file of the pixels to `out`. False (and `out` as it was) when the view is
    // not 32 bits per pixel, is empty, or the library fails.
    bool Encode(const PixelView& pixels, Bytes& out);

private:
    Bytes row_;  // one row in the file's byte order, reused from picture to picture
};

}  // namespace glimwell
