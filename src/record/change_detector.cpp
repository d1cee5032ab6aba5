// Sampled rows compared in place and merged into rectangles.
#include "record/change_detector.h"

#include "record/capture_settings.h"

namespace glimwell {

std::vector<PixelRect> ChangeDetector::Find(std::int32_t firstRow, const PixelView& fresh,
                                            const PixelView& reference) const {
    // Empty views or views of different sizes give no rectangles, so the row callback below can
    // read row y of both.
    if (fresh.Empty() || reference.Empty() || fresh.width != reference.width || fresh.height != reference.height)
        return {};
    const SampleGeometry geometry{fresh.width, fresh.height, rowStep_, BlockBytesFor(fresh.bitsPerPixel)};
    const std::size_t rowBytes = fresh.RowBytes();
    // Each sampled row goes to FindDirtyRegions as two byte views over the pictures' own memory,
    // padded row and all, so no row is copied.
    return FindDirtyRegions(firstRow, geometry, [&](std::int32_t y) {
        return std::pair<ByteView, ByteView>(ByteView(fresh.Row(y), rowBytes), ByteView(reference.Row(y), rowBytes));
    });
}

}  // namespace glimwell
