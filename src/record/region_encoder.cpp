// Region records from 32-bit pixel rows, in each compression mode.
#include "record/region_encoder.h"

#include "format/collision_free_records.h"
#include "format/bmp_file.h"

namespace glimwell {

RegionEncoder::RegionEncoder(CompressionMode mode, std::int32_t quality) : mode_(mode), jpeg_(quality) {}

void RegionEncoder::Encode(const PixelView& pixels, std::int32_t x, std::int32_t y, Bytes& out) {
    if (pixels.Empty()) return;
    const PixelRect rect{x, y, x + pixels.width, y + pixels.height};
    AppendCollisionFreeRecords(rect, 1, out, [&](const PixelRect& part, Bytes& target) {
        // Each part comes in screen coordinates, so subtracting the region's origin gives the view
        // offset: a region at x=100 with a part at left 140 starts at view column 40.
        AppendRecord(pixels.Part(part.left - x, part.top - y, part.Width(), part.Height()), part.left, part.top,
                     target);
    });
}

void RegionEncoder::AppendRecord(const PixelView& pixels, std::int32_t x, std::int32_t y, Bytes& out) {
    if (pixels.Empty()) return;
    const std::size_t recordStart = out.size();
    AppendRecordHeader(out, x, y);
    bool encoded = true;
    switch (mode_) {
    case CompressionMode::Jpeg: encoded = jpeg_.Encode(pixels, out); break;
    case CompressionMode::Png: encoded = png_.Encode(pixels, out); break;
    case CompressionMode::Bitmap: AppendBitmapFile(pixels, out); break;
    }
    // A failed encoder leaves nothing: the output is cut back to before the header, so a thrown
    // EncoderFailure never leaves a half record; the Bitmap case never fails here.
    if (!encoded) {
        out.resize(recordStart);
        throw EncoderFailure();
    }
    AppendRecordTrailer(out);
}

void AppendBitmapFile(const PixelView& pixels, Bytes& out) {
    // Only 32-bit views are written, and then with no row padding, since four bytes a pixel is
    // always a multiple of four: width 3, height 2 gives 12-byte rows and 24 pixel bytes.
    if (pixels.Empty() || pixels.bitsPerPixel != 32) return;
    RegionLayout layout;
    layout.width = pixels.width;
    layout.height = pixels.height;
    layout.rowBytes = pixels.width * 4;
    layout.pixelBytes = static_cast<std::int64_t>(layout.rowBytes) * layout.height;
    AppendBmpHeaders(out, layout);
    const std::size_t rowBytes = static_cast<std::size_t>(layout.rowBytes);
    std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(layout.pixelBytes));
    // BMP rows run bottom-up, so the view's last row is copied first.
    for (std::int32_t row = pixels.height - 1; row >= 0; --row, at += rowBytes)
        std::copy_n(pixels.Row(row), rowBytes, out.data() + at);
}

}  // namespace glimwell
