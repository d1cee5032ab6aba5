// WindowSizeLimits as a procedure link.
#include "app/window_size_limits_win.h"

namespace glimwell {

bool WindowSizeLimits::Install(HWND window, SIZE minimum) {
    if (link_.Window()) return false;
    minimum_ = minimum;
    // The maximum is the primary screen's size at install time; a later display change does not
    // update it.
    maximum_ = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return link_.Install(window, *this);
}

void WindowSizeLimits::OnLinkMessage(LinkMessage& m) {
    // Only this message is handled; every other one is left for the rest of the chain.
    if (m.message != WM_GETMINMAXINFO) return;
    auto* info = reinterpret_cast<MINMAXINFO*>(m.lParam);
    info->ptMinTrackSize = {minimum_.cx, minimum_.cy};
    info->ptMaxTrackSize = {maximum_.cx, maximum_.cy};
    m.Answer(DefWindowProcW(m.window, m.message, m.wParam, m.lParam));
}

}  // namespace glimwell
