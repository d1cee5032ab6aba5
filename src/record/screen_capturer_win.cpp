// One capture tick: sample rows of the screen, find the changed rectangles, grab them into the
// reference picture, then erase the cursor at its old place and draw it at its new one. The
// reference picture never holds the cursor; it is drawn only into the outgoing region.
#include "record/screen_capturer_win.h"

#include <algorithm>
#include <cstring>

#include "record/capture_settings.h"
#include "record/change_detection.h"
#include "record/change_detector.h"
#include "record/row_random.h"

namespace glimwell {

Failure ScreenCapturer::Prepare(const CaptureOptions& options) {
    if (const Failure failure = grabber_.Open(options.captureLayered)) return failure;
    rowStep_ = NormalizeRowStep(options.rowStep);
    // Two whole screens: the job being encoded and the one being captured.
    pixelBuffers_ = BytePool::Create(2 * static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height()) * 4);
    wholeScreenNext_ = false;
    // Every recording samples the same sequence of first rows.
    SeedRowRandom(kRowRandomSeed);
    return {};
}

void ScreenCapturer::Release() {
    grabber_.Close();
    pixelBuffers_.reset();
}

FrameJob ScreenCapturer::CaptureJob() {
    const std::int32_t firstRow = DrawFirstRow(rowStep_);
    if (!grabber_.IsOpen() || !grabber_.FollowInputDesktop()) return {};
    grabber_.GrabSampleRows(firstRow, rowStep_);
    DesktopGrabber::Flush();

    // The sampled rows are compared where they lie in the work bitmap, without copies.
    std::vector<PixelRect> changed =
        ChangeDetector(rowStep_).Find(firstRow, grabber_.SampleView(), grabber_.ReferenceView());
    if (wholeScreenNext_) {
        changed.assign(1, PixelRect{0, 0, Width(), Height()});
        wholeScreenNext_ = false;
    }
    cursor_.Look();
    const CursorPlan plan = cursor_.Plan(changed, Width(), Height());

    for (const PixelRect& region : changed) grabber_.GrabIntoReference(region);
    if (plan.erase) grabber_.GrabIntoReference(*plan.erase);
    DesktopGrabber::Flush();

    FrameJob job;
    for (const PixelRect& region : changed) CopyRegion(region, job);
    if (plan.erase) CopyRegion(*plan.erase, job);
    if (plan.draw) {
        cursor_.DrawInto(grabber_, *plan.draw);
        CopyRegion(*plan.draw, job);
        cursor_.TakeOut(grabber_, *plan.draw);
    }
    cursor_.Sent();
    return job;
}

FrameJob ScreenCapturer::CaptureWholeScreen() {
    if (!grabber_.IsOpen()) return {};
    const PixelRect screen{0, 0, Width(), Height()};
    grabber_.GrabIntoReference(screen);
    DesktopGrabber::Flush();
    FrameJob job;
    CopyRegion(screen, job);
    return job;
}

void ScreenCapturer::CopyRegion(const PixelRect& region, FrameJob& job) const {
    const PixelRect inside{std::max(region.left, 0), std::max(region.top, 0), std::min(region.right, Width()),
                           std::min(region.bottom, Height())};
    if (!inside.HasPixels()) return;
    const PixelView source = ReferenceView().Part(inside.left, inside.top, inside.Width(), inside.Height());
    const std::size_t rowBytes = source.RowBytes();
    const std::size_t size = rowBytes * static_cast<std::size_t>(inside.Height());
    RegionPixels pixels{inside.left, inside.top, inside.Width(), inside.Height(),
                        pixelBuffers_ ? pixelBuffers_->Take(size) : PooledBytes(Bytes(size))};
    for (std::int32_t y = 0; y < inside.Height(); ++y)
        std::memcpy(pixels.bgrx.data() + rowBytes * static_cast<std::size_t>(y), source.Row(y), rowBytes);
    job.regions.push_back(std::move(pixels));
}

}  // namespace glimwell
