// Recursive halving of rectangles whose payload collides with a boundary sequence.
#include "format/collision_free_records.h"

#include "format/frame_format.h"

namespace glimwell {

void AppendCollisionFreeRecords(const PixelRect& rect, std::int32_t leftAlignment, Bytes& out,
                                const RecordEncoder& encode) {
    // Marks where this rectangle's record begins, so that it can be cut off again.
    const std::size_t start = out.size();
    encode(rect, out);
    // An encoder that wrote nothing, or less than a whole record, leaves out as it is.
    if (out.size() < start + kRecordOverhead) return;
    const ByteView payload(out.data() + start + kRecordHeaderSize, out.size() - start - kRecordOverhead);
    if (!PayloadCollides(payload)) return;
    out.resize(start);

    PixelRect first = rect, second = rect;
    if (rect.Height() >= 2) {
        // Rows are halved first: top 10 and height 5 give rows 10 to 12 and 12 to 15.
        first.bottom = second.top = rect.top + rect.Height() / 2;
    } else {
        const std::int32_t align = leftAlignment > 0 ? leftAlignment : 1;
        // With width 20 and alignment 8 the cut is 10 / 8 * 8 = 8; with width 9 it is 0, so that
        // rectangle is left out.
        const std::int32_t cut = (rect.Width() / 2) / align * align;
        if (cut <= 0) return;
        first.right = second.left = rect.left + cut;
    }
    AppendCollisionFreeRecords(first, leftAlignment, out, encode);
    AppendCollisionFreeRecords(second, leftAlignment, out, encode);
}

}  // namespace glimwell
