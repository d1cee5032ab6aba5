// The changed area of a stretch of frames, and rectangle arithmetic for it.
#include "format/changed_area.h"

#include <algorithm>
#include <optional>

#include "format/frame_splitter.h"
#include "format/image_extent.h"
#include "format/record_selection.h"

namespace glimwell {

namespace {

std::int64_t Area(const PixelRect& rect) {
    return rect.HasPixels() ? std::int64_t{rect.Width()} * rect.Height() : 0;
}

// Pieces of a rectangle still to be found in a region: a region of a few hundred rectangles cut
// a rectangle into at most this many before the answer is taken as no.
constexpr std::size_t kMaxPieces = 4096;

}  // namespace

void ChangedArea::AddFrame(ByteView frame, std::uint64_t number) {
    std::uint64_t cost = 0;
    for (const DecodedRecord& record : ReadRecords(frame, kMaxRecordsExamined)) {
        const std::optional<AdmittedImage> image = AdmitImage(record.payload);
        if (!image) continue;
        cost += RecordCost(*image, record.payload.size());
        Add(RecordRect(record, *image), number);
    }
    NoteFrameCost(cost);
}

void ChangedArea::Add(const PixelRect& rect, std::uint64_t frame) {
    if (!rect.HasPixels()) return;

    // Touched: the new rectangle joins unless one holds it already; past the limit, the two whose
    // bounding rectangle adds the least area become that rectangle.
    if (std::none_of(touched_.begin(), touched_.end(), [&](const PixelRect& t) { return Contains(t, rect); })) {
        std::erase_if(touched_, [&](const PixelRect& t) { return Contains(rect, t); });
        touched_.push_back(rect);
        while (touched_.size() > kMaxChangedRects) {
            std::size_t bestI = 0, bestJ = 1;
            std::int64_t bestGrowth = INT64_MAX;
            for (std::size_t i = 0; i < touched_.size(); ++i)
                for (std::size_t j = i + 1; j < touched_.size(); ++j) {
                    const std::int64_t growth =
                        Area(Union(touched_[i], touched_[j])) - Area(touched_[i]) - Area(touched_[j]);
                    if (growth < bestGrowth) bestGrowth = growth, bestI = i, bestJ = j;
                }
            const PixelRect merged = Union(touched_[bestI], touched_[bestJ]);
            touched_.erase(touched_.begin() + static_cast<std::ptrdiff_t>(bestJ));
            touched_[bestI] = merged;
            std::erase_if(touched_, [&](const PixelRect& t) { return t != merged && Contains(merged, t); });
        }
    }

    // Painted: a rectangle that one kept already holds adds nothing (that one was painted no
    // later); past the limit, the smallest goes.
    if (std::any_of(painted_.begin(), painted_.end(), [&](const PaintedRect& p) { return Contains(p.rect, rect); }))
        return;
    std::erase_if(painted_, [&](const PaintedRect& p) { return Contains(rect, p.rect); });
    if (painted_.size() < kMaxChangedRects) {
        painted_.push_back({rect, frame});
        return;
    }
    const auto smallest = std::min_element(painted_.begin(), painted_.end(), [](const auto& a, const auto& b) {
        return Area(a.rect) < Area(b.rect);
    });
    if (Area(smallest->rect) < Area(rect)) *smallest = {rect, frame};
}

void ChangedArea::NoteFrameCost(std::uint64_t cost) { maxFrameCost_ = std::max(maxFrameCost_, cost); }

bool RegionCovers(const std::vector<PixelRect>& region, const PixelRect& rect) {
    if (!rect.HasPixels()) return true;
    std::vector<PixelRect> pieces{rect}, left;
    for (const PixelRect& cover : region) {
        left.clear();
        for (const PixelRect& piece : pieces) {
            const PixelRect common = Intersect(piece, cover);
            if (!common.HasPixels()) {
                left.push_back(piece);
                continue;
            }
            // What lies above, below, left and right of the common part.
            if (piece.top < common.top) left.push_back({piece.left, piece.top, piece.right, common.top});
            if (common.bottom < piece.bottom) left.push_back({piece.left, common.bottom, piece.right, piece.bottom});
            if (piece.left < common.left) left.push_back({piece.left, common.top, common.left, common.bottom});
            if (common.right < piece.right) left.push_back({common.right, common.top, piece.right, common.bottom});
        }
        if (left.empty()) return true;
        if (left.size() > kMaxPieces) return false;
        pieces.swap(left);
    }
    return false;
}

}  // namespace glimwell
