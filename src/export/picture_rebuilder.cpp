// The player's drawing rule on an RGB picture in memory.
#include "export/picture_rebuilder.h"

#include <algorithm>
#include <cstring>

#include "format/frame_splitter.h"
#include "format/image_extent.h"
#include "format/payload_decoder.h"
#include "format/record_selection.h"

namespace glimwell {

void PictureMeasure::Add(ByteView frame) {
    for (const DecodedRecord& record : ReadRecords(frame, kMaxRecordsExamined)) {
        const auto claimed = ClaimedImageSize(record.payload);
        if (!claimed || claimed->width == 0 || claimed->height == 0) continue;
        const std::int64_t right = std::int64_t{record.x} + claimed->width;
        const std::int64_t bottom = std::int64_t{record.y} + claimed->height;
        size_.width = static_cast<std::int32_t>(std::clamp<std::int64_t>(right, size_.width, kMaxPictureSide));
        size_.height = static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom, size_.height, kMaxPictureSide));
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
    PixelRect covered;
    for (const RecordToDraw& chosen : SelectRecordsToDraw(frame, picture_.width, picture_.height)) {
        const auto image = DecodePayload(chosen.record.payload, kMaxImagePixels);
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
        std::memcpy(picture_.Row(row) + static_cast<std::size_t>(clip.left) * 3, src, rowBytes);
    }
    if (!covered.HasPixels()) {
        covered = clip;
    } else {
        covered = {std::min(covered.left, clip.left), std::min(covered.top, clip.top),
                   std::max(covered.right, clip.right), std::max(covered.bottom, clip.bottom)};
    }
}

}  // namespace glimwell
