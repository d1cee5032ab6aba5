// BMP headers of a region and the alignment of its left edge.
#include "record/region_layout.h"

#include "platform/byte_io.h"

namespace glimwell {

void AppendBmpHeaders(Bytes& out, const RegionLayout& layout) {
    ByteWriter w(out);
    w.U8('B');
    w.U8('M');
    w.U32(static_cast<std::uint32_t>(layout.pixelBytes));
    w.U16(0);
    w.U16(0);
    w.U32(static_cast<std::uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize));
    w.U32(kBmpInfoHeaderSize);
    w.I32(layout.width);
    w.I32(layout.height);
    w.U16(1);
    w.U16(32);
    w.U32(0);   // BI_RGB
    w.Zeros(20);  // image size, resolution, colours used and important
}

std::int32_t LeftAlignmentFor(std::int32_t bitsPerPixel) {
    if (bitsPerPixel == 1) return 8;
    if (bitsPerPixel == 4) return 4;
    return 1;
}

}  // namespace glimwell
