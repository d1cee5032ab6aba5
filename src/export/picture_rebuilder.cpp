// Export's picture, rebuilt by the player's drawing rule, and its measure.
#include "export/picture_rebuilder.h"

#include <algorithm>

#include "format/frame_splitter.h"
#include "format/image_extent.h"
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

// One patch at a time is in memory; its buffer, kept by the pool, takes the next record's pixels.
PictureRebuilder::PictureRebuilder(std::int32_t width, std::int32_t height)
    : picture_(width, height),
      patches_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kPictureBytesPerPixel) {}

PixelRect PictureRebuilder::ApplyFrame(ByteView frame) {
    changed_ = {};
    // No record larger than the largest picture export holds is decoded: one such record alone
    // would take more memory than the whole export may.
    return DrawFrame(frame, picture_.View(), patches_, std::min(kMaxImagePixels, kMaxExportPixels), &changed_);
}

}  // namespace glimwell
