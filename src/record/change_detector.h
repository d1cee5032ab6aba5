// ChangeDetector: the rectangles of the screen that changed, found by comparing every
// RowStep-th row of a fresh grab with the reference picture. Both pictures are read in place
// through pixel views, so a tick copies no row.
#pragma once

#include <cstdint>
#include <vector>

#include "record/change_detection.h"
#include "format/pixel_rect.h"
#include "record/pixel_view.h"

namespace glimwell {

class ChangeDetector {
public:
    explicit ChangeDetector(std::int32_t rowStep) : rowStep_(rowStep) {}

    // Rows firstRow, firstRow + step, ... of `fresh` against the same rows of `reference`; only
    // the sampled rows of `fresh` need to hold pixels. The views must have the same size.
    std::vector<PixelRect> Find(std::int32_t firstRow, const PixelView& fresh, const PixelView& reference) const;

    std::int32_t RowStep() const { return rowStep_; }

private:
    std::int32_t rowStep_;
};

}  // namespace glimwell
