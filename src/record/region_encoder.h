// RegionEncoder: the pixels of one screen rectangle to a region record, in the recording's
// compression mode: our own BMP bytes, or JPEG (libjpeg-turbo) or PNG (libdeflate). A payload that
// would hold a boundary sequence is split so that readers never cut it at a false boundary.
// Each encoding thread owns one encoder, which keeps its library state between regions.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/byte_buffer.h"
#include "format/frame_format.h"
#include "record/jpeg_encoder.h"
#include "record/pixel_view.h"
#include "record/png_encoder.h"

namespace glimwell {

// An image library refused to encode a region.
struct EncoderFailure : std::runtime_error {
    EncoderFailure() : std::runtime_error("image encoder failed") {}
};

// Turns 32-bit pixels shown at (x, y) of the screen into whole records appended to `out`.
class RegionEncoding {
public:
    virtual ~RegionEncoding() = default;
    virtual void Encode(const PixelView& pixels, std::int32_t x, std::int32_t y, Bytes& out) = 0;
};

class RegionEncoder final : public RegionEncoding {
public:
    RegionEncoder(CompressionMode mode, std::int32_t quality);

    // Nothing for an empty view. Throws EncoderFailure when the library refuses the pixels.
    void Encode(const PixelView& pixels, std::int32_t x, std::int32_t y, Bytes& out) override;

private:
    void AppendRecord(const PixelView& pixels, std::int32_t x, std::int32_t y, Bytes& out);

    CompressionMode mode_;
    JpegEncoder jpeg_;
    PngEncoder png_;
};

// The BMP file of 32-bit pixels as the Bitmap mode stores it: bottom-up rows, bfSize holding
// the size of the pixel rows alone.
void AppendBitmapFile(const PixelView& pixels, Bytes& out);

}  // namespace glimwell
