// The cursor's place and shape from the system, and drawing it into the reference picture for
// one copy.
#include "record/cursor_overlay_win.h"

#include "platform/win_handles.h"

namespace glimwell {

void CursorOverlay::Look() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) info.hCursor = nullptr;
    handle_ = info.hCursor;
    ReadShape(handle_);
    // Not showing: hidden by the program under it, or suppressed while touch or pen is used.
    const bool shown = (info.flags & CURSOR_SHOWING) != 0;
    now_ = {info.ptScreenPos.x - hotSpot_.x, info.ptScreenPos.y - hotSpot_.y, side_.x, side_.y, shown};
}

void CursorOverlay::ReadShape(HCURSOR cursor) {
    // The shape of a cursor handle never changes, so the system is asked once per handle.
    if (!cursor || cursor == shapeHandle_) return;
    ICONINFO info{};
    if (!GetIconInfo(cursor, &info)) return;
    const ScopedBitmap mask(info.hbmMask);
    const ScopedBitmap colour(info.hbmColor);
    shapeHandle_ = cursor;
    hotSpot_ = {static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
    BITMAP image{};
    if (colour && GetObjectW(colour.Get(), sizeof image, &image)) {
        side_ = {CursorSquareSide(image.bmWidth), CursorSquareSide(image.bmHeight)};
    } else if (mask && GetObjectW(mask.Get(), sizeof image, &image)) {
        // A monochrome cursor's mask holds the AND and the XOR image one above the other.
        side_ = {CursorSquareSide(image.bmWidth), CursorSquareSide(image.bmHeight / 2)};
    }
}

CursorPlan CursorOverlay::Plan(const std::vector<PixelRect>& changed, std::int32_t screenWidth,
                               std::int32_t screenHeight) const {
    return PlanCursor(last_, now_, handle_ != lastHandle_, changed, screenWidth, screenHeight);
}

void CursorOverlay::Draw(DesktopGrabber& grabber) { grabber.DrawCursor(handle_, now_.x, now_.y); }

void CursorOverlay::Sent() {
    last_ = now_;
    lastHandle_ = handle_;
}

}  // namespace glimwell
