// One capture tick: sample rows of the screen, find the changed rectangles, grab them into the
// reference picture, then erase the cursor and the click rings where they were and draw them
// where they are now. The reference picture never holds the cursor or a ring; they are drawn
// only into the outgoing regions.
#include "record/screen_capturer_win.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "record/capture_settings.h"
#include "record/change_detection.h"
#include "record/change_detector.h"
#include "record/row_random.h"

namespace glimwell {

namespace {

// The clock of the recording's ticks (SteadyRecordingClock), which stamps the clicks too.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Failure ScreenCapturer::Prepare(const CaptureOptions& options) {
    if (const Failure failure = grabber_.Open(options.captureLayered)) return failure;
    rowStep_ = NormalizeRowStep(options.rowStep);
    // Two whole screens: the job being encoded and the one being captured.
    pixelBuffers_ = BytePool::Create(2 * static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Height()) * 4);
    wholeScreenNext_ = false;
    // Every recording samples the same sequence of first rows.
    SeedRowRandom(kRowRandomSeed);
    rings_.Clear();
    lastRingSquares_.clear();
    highlightClicks_ = options.highlightClicks;
    // Without the hook the recording goes on, only without rings.
    if (highlightClicks_) clickHook_.Start(SteadyMs);
    return {};
}

void ScreenCapturer::Release() {
    clickHook_.Stop();
    highlightClicks_ = false;
    rings_.Clear();
    lastRingSquares_.clear();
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
    std::vector<Ring> rings;
    if (highlightClicks_) {
        for (const Click& click : clickHook_.Take()) rings_.Add(click);
        rings = rings_.At(SteadyMs());
    }
    const RingPlan ringPlan = PlanRings(lastRingSquares_, rings, changed, Width(), Height());
    cursor_.Look();
    // The rings' squares paint over the cursor in the player's picture as changed regions do.
    std::vector<PixelRect> painted = changed;
    painted.insert(painted.end(), ringPlan.erase.begin(), ringPlan.erase.end());
    painted.insert(painted.end(), ringPlan.draw.begin(), ringPlan.draw.end());
    const CursorPlan plan = cursor_.Plan(painted, Width(), Height());

    for (const PixelRect& region : changed) grabber_.GrabIntoReference(region);
    if (plan.erase) grabber_.GrabIntoReference(*plan.erase);
    for (const PixelRect& region : ringPlan.erase) grabber_.GrabIntoReference(region);
    DesktopGrabber::Flush();

    FrameJob job;
    for (const PixelRect& region : changed) CopyRegion(region, job);
    if (plan.erase) CopyRegion(*plan.erase, job);
    for (const PixelRect& region : ringPlan.erase) CopyRegion(region, job);
    // Rings and cursor go into the reference picture together, each square's pixels parked
    // first, so that every square sent shows both where they meet; then the pixels go back.
    std::vector<PixelRect> drawn = ringPlan.draw;
    if (plan.draw) drawn.push_back(*plan.draw);
    if (!drawn.empty()) {
        for (const PixelRect& square : drawn) grabber_.SaveUnder(square);
        DesktopGrabber::Flush();
        for (const Ring& ring : rings) DrawRing(grabber_.ReferenceForDrawing(), ring);
        if (plan.draw) cursor_.Draw(grabber_);
        DesktopGrabber::Flush();
        for (const PixelRect& square : drawn) CopyRegion(square, job);
        for (const PixelRect& square : drawn) grabber_.RestoreUnder(square);
        DesktopGrabber::Flush();
    }
    cursor_.Sent();
    lastRingSquares_ = ringPlan.draw;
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
