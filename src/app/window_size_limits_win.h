// The main window's size limits: a link in its procedure chain that answers WM_GETMINMAXINFO
// with a minimum tracking size and the screen size as the maximum (read when installed).
#pragma once

#include <windows.h>

#include "ui/subclass_link_win.h"

namespace glimwell {

inline constexpr int kMinimumWindowWidth = 745, kMinimumWindowHeight = 300;  // 96-DPI pixels

class WindowSizeLimits {
public:
    // Links the limits into `window`'s procedure once; false for a second request or when the
    // link cannot be made. `minimum` is in device pixels.
    bool Install(HWND window, SIZE minimum);

private:
    void OnLinkMessage(LinkMessage& m);

    SIZE minimum_{};
    SIZE maximum_{};
    SubclassLink<WindowSizeLimits, &WindowSizeLimits::OnLinkMessage> link_;
};

}  // namespace glimwell
