// The player's drawing rule on an RGB picture in memory.
#include "export/picture_rebuilder.h"

#include <algorithm>
#include <cstring>

#include "format/frame_splitter.h"
#include "format/image_extent.h"
#include "format/payload_decoder.h"
#include "format/record_selection.h"

namespace glimwell {

std::wstring ExportSizeRefusal(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
    if (width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= maxPixels)
        return {};
    return L"录像的画面 " + std::to_wstring(width) + L"×" + std::to_wstring(height) + L" 太大，无法导出（最多 " +
           std::to_wstring(maxPixels) + L" 像素，每边不超过 " + std::to_wstring(kMaxPictureSide) + L" 像素）";
}

// Only what ApplyFrame may draw counts: an image the decoders are allowed to see and that export
// decodes at all.
void PictureMeasure::Add(ByteView frame) {
    for (const DecodedRecord& record : ReadRecords(frame, kMaxRecordsExamined)) {
        const std::optional<AdmittedImage> image = AdmitImage(record.payload);
        if (!image || std::uint64_t{image->width} * image->height > kMaxExportPixels) continue;
        const PixelRect rect = RecordRect(record, *image);
        size_.width = std::max(size_.width, rect.right);
        size_.height = std::max(size_.height, rect.bottom);
    }
}

PictureSize PictureMeasure::Size() const {
    if (size_.width == 0 || size_.height == 0) return {};
    return size_;
}

PictureSize MeasureRecording(std::span<const ByteView> frames) {
    PictureMeasure measure;
    for (ByteView frame : frames) measure.Add(frame);
    return measure.Size();
}

PixelRect PictureRebuilder::ApplyFrame(ByteView frame) {
    changed_ = {};
    PixelRect covered;
    for (const RecordToDraw& chosen : SelectRecordsToDraw(frame, picture_.width, picture_.height)) {
        // No record larger than the largest picture export holds is decoded: one such record
        // alone would take more memory than the whole export may.
        const auto image = DecodePayload(chosen.record.payload, std::min(kMaxImagePixels, kMaxExportPixels));
        if (image) Draw(*image, chosen.record.x, chosen.record.y, covered);
    }
    return covered;
}


void PictureRebuilder::Draw(const RgbImage& image, std::int32_t x, std::int32_t y, PixelRect& covered) {
    const PixelRect clip{std::max(x, 0), std::max(y, 0), std::min(x + image.width, picture_.width),
                         std::min(y + image.height, picture_.height)};
    if (!clip.HasPixels()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(clip.Width()) * 3;
    for (std::int32_t row = clip.top; row < clip.bottom; ++row) {
        const std::uint8_t* src = image.Row(row - y) + static_cast<std::size_t>(clip.left - x) * 3;
        std::uint8_t* dst = picture_.Row(row) + static_cast<std::size_t>(clip.left) * 3;
        // The row is compared while it is in the cache anyway; only differing columns count.
        if (std::memcmp(dst, src, rowBytes) == 0) continue;
        std::size_t first = 0, last = rowBytes;
        while (dst[first] == src[first]) ++first;
        while (dst[last - 1] == src[last - 1]) --last;
        std::memcpy(dst + first, src + first, last - first);
        changed_ = Union(changed_, {clip.left + static_cast<std::int32_t>(first / 3), row,
                                    clip.left + static_cast<std::int32_t>((last - 1) / 3 + 1), row + 1});
    }
    if (!covered.HasPixels()) {
        covered = clip;
    } else {
        covered = {std::min(covered.left, clip.left), std::min(covered.top, clip.top),
                   std::max(covered.right, clip.right), std::max(covered.bottom, clip.bottom)};
    }
}

}  // namespace glimwell
