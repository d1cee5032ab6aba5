// Selecting a frame's records before decoding: header checks and rectangle arithmetic only.
#include "format/record_selection.h"

#include <algorithm>

#include "format/frame_splitter.h"

namespace glimwell {

namespace {

// The sides are widened to 64 bits so that a place plus an image side cannot overflow. The test is
// half-open: a record at x = -100 with an image 100 wide ends at 0 and is dropped, and one at x =
// width starts just outside.
bool MeetsPicture(const DecodedRecord& record, const AdmittedImage& image, std::int32_t width, std::int32_t height) {
    const std::int64_t left = record.x;
    const std::int64_t top = record.y;
    return left < width && top < height && left + image.width > 0 && top + image.height > 0;
}

}  // namespace

// Negative sides count as 0. A 1920 by 1080 picture gets 2,073,600 × 4 = 8,294,400 units, while a
// 0 by 0 picture gets only the floor of 1,048,576.
std::uint64_t FrameBudget(std::int32_t pictureWidth, std::int32_t pictureHeight) {
    const std::uint64_t area = static_cast<std::uint64_t>(std::max(pictureWidth, 0)) *
                               static_cast<std::uint64_t>(std::max(pictureHeight, 0));
    return std::max(area * kFrameBudgetPictures, kFrameBudgetFloor);
}

// A 100 by 100 image with a 40,000-byte payload costs 10,240 + 10,000 + 5,000 = 25,240 units.
std::uint64_t RecordCost(const AdmittedImage& image, std::size_t payloadBytes) {
    return kRecordFixedCost + std::uint64_t{image.width} * image.height + payloadBytes / kPayloadBytesPerUnit;
}

std::vector<RecordToDraw> SelectRecordsToDraw(ByteView frame, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    std::vector<RecordToDraw> selected;
    std::uint64_t left = FrameBudget(pictureWidth, pictureHeight);
    for (const DecodedRecord& record : ReadRecords(frame, kMaxRecordsExamined)) {
        const std::optional<AdmittedImage> image = AdmitImage(record.payload);
        // Refused and off-picture records are skipped at no cost.
        if (!image || !MeetsPicture(record, *image, pictureWidth, pictureHeight)) continue;
        const std::uint64_t cost = RecordCost(*image, record.payload.size());
        // This is a break, not a continue: once one record is over budget, later and cheaper
        // records are never taken.
        if (cost > left) break;
        left -= cost;
        selected.push_back({record, *image});
    }
    return selected;
}

}  // namespace glimwell
