// DesktopGrabber: copies the screen into a 32-bit work bitmap through the desktop's device
// context, following the desktop that receives input. The bitmap holds the reference picture
// (the screen as the player was last told) and a sample area for freshly grabbed rows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/win_handles.h"
#include "format/pixel_rect.h"
#include "record/click_rings.h"
#include "record/desktop_access_win.h"
#include "record/pixel_view.h"

namespace glimwell {

class DesktopGrabber {
public:
    // `desktops` must outlive the grabber.
    explicit DesktopGrabber(DesktopAccess& desktops) : desktops_(desktops) {}
    ~DesktopGrabber() { Close(); }
    DesktopGrabber(const DesktopGrabber&) = delete;
    DesktopGrabber& operator=(const DesktopGrabber&) = delete;

    // Takes the screen's size and device context and makes a black work bitmap. Layered windows
    // are grabbed too when `captureLayered`. The system's code when a step fails (nothing is kept
    // then); ERROR_ALREADY_INITIALIZED when already open.
    Failure Open(bool captureLayered);
    // Releases the device contexts and the work bitmap, and moves the thread back to its own
    // desktop if it was moved; may run twice.
    void Close();
    bool IsOpen() const { return pixels_ != nullptr; }

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    DWORD RasterOperation() const { return rasterOperation_; }

    // True when the desktop that receives input is the one grabbed. When another desktop took
    // its place, the thread moves there and takes that screen's device context, once. False
    // while the input desktop cannot be opened (the secure desktop of a UAC prompt, the lock
    // screen) or the thread cannot move to it: nothing of it can be grabbed, and that is found
    // out once per desktop, not every tick.
    bool FollowInputDesktop();
    // Screen rows firstRow, firstRow + step, ... into the sample area, at their own rows.
    void GrabSampleRows(std::int32_t firstRow, std::int32_t step);
    // A screen rectangle into the reference picture at its own place.
    void GrabIntoReference(const PixelRect& rect);
    // Parks the reference pixels of `rect` in the sample area, and puts them back.
    void SaveUnder(const PixelRect& rect);
    void RestoreUnder(const PixelRect& rect);
    // Draws a cursor's image at its own size into the reference picture, top-left at (x, y).
    void DrawCursor(HCURSOR cursor, std::int32_t x, std::int32_t y);
    // Waits until the drawing calls above have reached the pixels.
    static void Flush() { GdiFlush(); }

    // The reference picture and the sample area, top row first, read in place. Row y of the
    // sample area holds the last grab of screen row y.
    PixelView ReferenceView() const { return ViewFrom(kReferenceTop); }
    // The reference picture for drawing into (the click rings), between a Flush and the next
    // GDI call on the bitmap.
    BgrxRows ReferenceForDrawing() {
        const PixelView view = ReferenceView();
        return {const_cast<std::uint8_t*>(view.top), view.stride, view.width, view.height};
    }
    PixelView SampleView() const { return ViewFrom(kReferenceTop + height_); }

private:
    // Bitmap row of screen row 0 in the reference picture; the sample area follows it. Row 0 of
    // the bitmap is not used.
    static constexpr std::int32_t kReferenceTop = 1;

    bool AcquireDesktopDc();
    PixelView ViewFrom(std::int32_t bitmapRow) const;
    void CopyWithin(const PixelRect& rect, std::int32_t fromRow, std::int32_t toRow);

    DesktopAccess& desktops_;
    std::optional<ScopedGetDc> desktopDc_;
    std::wstring desktopName_;     // the desktop whose screen desktopDc_ shows
    std::wstring refusedName_;     // an input desktop the thread could not move to
    HDESK homeDesktop_ = nullptr;  // the thread's own desktop; the system's handle
    ScopedDesktop movedTo_;        // the desktop the thread was moved to, if it was
    ScopedMemoryDc memoryDc_;
    ScopedBitmap workBitmap_;
    std::optional<ScopedSelectObject> workBitmapSelection_;
    std::uint8_t* pixels_ = nullptr;  // bottom-up rows of rowBytes_, 2H + 1 of them
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t rowBytes_ = 0;
    DWORD rasterOperation_ = SRCCOPY;
};

}  // namespace glimwell
