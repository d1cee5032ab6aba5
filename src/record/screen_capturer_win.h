// ScreenCapturer: the CaptureSource that recording drives, composed of the capture stages: the
// DesktopGrabber samples rows and grabs rectangles, the ChangeDetector finds what changed, the
// CursorOverlay adds the cursor's squares; each tick's regions are copied into a FrameJob for
// the encoding workers. One instance lives as long as the program; every recording runs one
// Prepare ... Release cycle.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "record/byte_pool.h"
#include "record/capture_source.h"
#include "record/click_hook_win.h"
#include "record/click_rings.h"
#include "record/cursor_overlay_win.h"
#include "record/desktop_grabber_win.h"

namespace glimwell {

class ScreenCapturer final : public CaptureSource {
public:
    ScreenCapturer() : ScreenCapturer(SystemDesktopAccess()) {}
    // With desktop calls of the caller's choice (tests play desktops that Wine never shows).
    explicit ScreenCapturer(std::unique_ptr<DesktopAccess> desktops)
        : desktops_(std::move(desktops)), grabber_(*desktops_) {}

    // Opens the grabber over a black reference picture and restarts the sampled rows' sequence;
    // sets the mouse hook when clicks are highlighted. ERROR_ALREADY_INITIALIZED when already
    // prepared (nothing changes then).
    Failure Prepare(const CaptureOptions& options) override;
    // The regions of one tick (changes, then the cursor's erase and draw squares) copied out of
    // the reference picture; empty when not prepared, when nothing changed, or while the input
    // desktop is one that cannot be grabbed (a UAC prompt, the lock screen): the recording then
    // keeps the last picture of the user's desktop until it returns.
    FrameJob CaptureJob() override;
    void ResetReference() override { wholeScreenNext_ = true; }
    // Clicks made during the pause are dropped.
    void Resume() override { clickHook_.Take(); }
    void Release() override;

    // A press of a mouse button, as the hook reports it (tests and benchmarks make their own);
    // shown only while clicks are highlighted.
    void AddClick(const Click& click) {
        if (highlightClicks_) rings_.Add(click);
    }
    // True when the hook that collects clicks is set.
    bool ClickHookRunning() const { return clickHook_.Running(); }

    // Grabs the whole screen into the reference picture and gives it as one region; the cursor
    // is neither drawn nor tracked. Empty when not prepared.
    FrameJob CaptureWholeScreen();

    bool IsPrepared() const { return grabber_.IsOpen(); }
    std::int32_t Width() const { return grabber_.Width(); }
    std::int32_t Height() const { return grabber_.Height(); }
    std::int32_t RowStep() const { return rowStep_; }
    DWORD RasterOperation() const { return grabber_.RasterOperation(); }
    // The reference picture, top row first, read in place: the screen as the player was last
    // told, without the cursor.
    PixelView ReferenceView() const { return grabber_.ReferenceView(); }
    const CursorSquare& LastCursorSquare() const { return cursor_.LastSent(); }

private:
    // Appends the pixels of `region`, cut to the screen, to the job; nothing when none are left.
    void CopyRegion(const PixelRect& region, FrameJob& job) const;

    std::unique_ptr<DesktopAccess> desktops_;  // before the grabber, which uses it until it closes
    DesktopGrabber grabber_;
    CursorOverlay cursor_;
    // The jobs' pixel buffers, reused while the encoders hand them back; gone between recordings.
    std::shared_ptr<BytePool> pixelBuffers_;
    std::int32_t rowStep_ = 0;
    bool wholeScreenNext_ = false;
    bool highlightClicks_ = false;
    ClickHook clickHook_;
    ClickRings rings_;
    std::vector<PixelRect> lastRingSquares_;  // drawn by the last tick: the player shows rings there
};

}  // namespace glimwell
