// JpegEncoder: 32-bit BGRX pixel rows to a baseline JPEG file (YCbCr, colour sampled 4:2:0) with
// libjpeg-turbo. One encoder keeps its compressor between pictures, so each picture costs only
// its own pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/byte_buffer.h"
#include "record/pixel_view.h"

namespace glimwell {

class JpegEncoder {
public:
    explicit JpegEncoder(std::int32_t quality);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Appends the JPEG file of the pixels to `out`. False (and `out` as it was) when the view is
    // not 32 bits per pixel, is empty, or the library fails.
    bool Encode(const PixelView& pixels, Bytes& out);

    // The library's compressor and our destination; opaque outside the encoder.
    struct State;

private:
    std::unique_ptr<State> state_;
    std::int32_t quality_;
};

}  // namespace glimwell
