// PngEncoder: 32-bit BGRX pixel rows to an 8-bit RGB PNG file, tuned for screen content: each
// row after the first with the "up" filter (unchanged rows and flat areas become zeros), and the
// whole picture compressed at once by libdeflate at a fast level. The file decodes to exactly the
// given pixels.
#pragma once

#include <memory>

#include "platform/byte_buffer.h"
#include "record/pixel_view.h"

struct libdeflate_compressor;

namespace glimwell {

class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // Appends the PNG file of the pixels to `out`. False (and `out` as it was) when the view is
    // not 32 bits per pixel, is empty, or memory runs out.
    bool Encode(const PixelView& pixels, Bytes& out);

private:
    struct CompressorFree {
        void operator()(libdeflate_compressor* compressor) const;
    };
    std::unique_ptr<libdeflate_compressor, CompressorFree> compressor_;
    // The filtered rows and their compressed stream, reused from picture to picture: buffers of
    // a whole screen's size cost more to fault in afresh than to fill.
    Bytes filtered_;
    Bytes compressed_;
};

}  // namespace glimwell
