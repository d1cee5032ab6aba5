// The progress window, built from the layout table of its look.
#include "ui/progress_window_win.h"

#include <commctrl.h>

#include "ui/controls_win.h"

namespace glimwell {

bool ProgressWindow::Create(HWND owner) {
    // The style carries no WS_VISIBLE, so the window starts hidden until Open or RunModal shows
    // it.
    return CreateWindowFrom(
        CenteredPopupOptions(look_.className, look_.caption, look_.clientWidth, look_.clientHeight, owner));
}

bool ProgressWindow::Open(HWND owner) {
    if (!Create(owner)) return false;
    ShowWindow(Handle(), SW_SHOWNORMAL);
    Repaint();
    return true;
}

bool ProgressWindow::OnCreate() {
    // Returning false makes WM_CREATE answer -1, and creation fails. The range comes from
    // maximum_, so a SetRange call made before creation still applies.
    if (!layout_.Build(Handle(), look_.layout)) return false;
    SendMessageW(Bar(), PBM_SETRANGE32, 0, maximum_);
    if (!look_.cancelName)
        if (HMENU menu = GetSystemMenu(Handle(), FALSE)) RemoveMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    return true;
}

void ProgressWindow::OnCommand(int id, int notifyCode, HWND) {
    if (look_.cancelName && notifyCode == BN_CLICKED && id == layout_.IdOf(look_.cancelName)) OnCancel();
}

bool ProgressWindow::OnClose() {
    OnCancel();
    // Returning false keeps Dispatch from destroying the window; only the owner closes it.
    return false;
}

void ProgressWindow::SetHint(std::wstring_view text) {
    if (!Exists()) return;
    SetControlText(Hint(), text);
    Repaint();
}

void ProgressWindow::SetRange(int maximum) {
    // A zero or negative maximum becomes 1, so the bar's range is never empty.
    maximum_ = maximum > 0 ? maximum : 1;
    if (Exists()) SendMessageW(Bar(), PBM_SETRANGE32, 0, maximum_);
}

void ProgressWindow::SetProgress(int position) {
    if (!Exists()) return;
    // Positions above the range are clamped: with maximum 100, position 130 shows as 100.
    SendMessageW(Bar(), PBM_SETPOS, position > maximum_ ? maximum_ : position, 0);
    Repaint();
}

void ProgressWindow::DisableCancel() {
    if (look_.cancelName && Exists()) EnableWindow(layout_.Get(look_.cancelName), FALSE);
}

void ProgressWindow::Repaint() {
    if (!look_.paintEachChange) return;
    // RDW_UPDATENOW paints the window and its children before returning, with no need to wait for
    // the message loop.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace glimwell
