// CursorOverlay: keeps the mouse cursor right in the player's picture without ever putting it
// into the reference picture. Each tick it looks where the cursor is (its shape is asked of the
// system only when the cursor handle changes) and whether the system shows it, plans the erase
// and draw squares, and draws the cursor into the reference picture just long enough for the
// draw square to be copied out. A hidden cursor is erased and not drawn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "record/cursor_square.h"
#include "record/desktop_grabber_win.h"
#include "format/pixel_rect.h"

namespace glimwell {

class CursorOverlay {
public:
    // Reads the cursor's place and handle for this tick.
    void Look();
    // What this tick must send for the cursor, after the `changed` regions.
    CursorPlan Plan(const std::vector<PixelRect>& changed, std::int32_t screenWidth, std::int32_t screenHeight) const;
    // Draws the cursor into the reference picture at its place now; the caller parked the
    // pixels of its square first and puts them back after the copy.
    void Draw(DesktopGrabber& grabber);
    // Remembers the cursor as this tick's plan sent it (drawn, erased, or left as it was).
    void Sent();

    // The square as last sent ({0, 0} before the first); it carries over from one recording to
    // the next, as the cursor drawn in it does.
    const CursorSquare& LastSent() const { return last_; }

private:
    // Hot spot and square size of `cursor`; kept from the previous handle when unreadable.
    void ReadShape(HCURSOR cursor);

    CursorSquare last_;
    HCURSOR lastHandle_ = nullptr;
    CursorSquare now_;
    HCURSOR handle_ = nullptr;
    HCURSOR shapeHandle_ = nullptr;  // the cursor whose hot spot and size these are
    POINT hotSpot_{0, 0};
    POINT side_{kCursorSquareSide, kCursorSquareSide};
};

}  // namespace glimwell
