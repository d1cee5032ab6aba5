// The progress window of the recording file writer, built from its layout table.
#include "record/progress_window_win.h"

#include <commctrl.h>

#include <array>

#include "ui/controls_win.h"

namespace glimwell {

namespace {

constexpr int kClientWidth = 392;  // 96-DPI pixels
constexpr int kClientHeight = 65;

// The names must match those that Bar() and Hint() look up, or those return no control.
const std::array<ControlRow, 2> kLayout = {{
    {.kind = ControlKind::ProgressBar, .name = L"进度条", .x = 16, .y = 19, .width = 360, .height = 21},
    {.kind = ControlKind::TransparentLabel, .name = L"标签_提示", .x = 8, .y = 0, .width = 296, .height = 16,
     .text = L"准备生成..."},
}};

}  // namespace

bool ProgressWindow::Open(HWND owner) {
    if (!CreateWindowFrom(CenteredPopupOptions(L"GlimwellProgressWindow", kCaption, kClientWidth, kClientHeight, owner)))
        return false;
    ShowWindow(Handle(), SW_SHOWNORMAL);
    Repaint();
    return true;
}

bool ProgressWindow::OnCreate() {
    if (!layout_.Build(Handle(), kLayout)) return false;
    // The range 0..100 matches the cap in SetProgress.
    SendMessageW(Bar(), PBM_SETRANGE32, 0, 100);
    // Removing SC_CLOSE also disables the caption's close button, and OnClose refusing covers the
    // requests that remain.
    if (HMENU menu = GetSystemMenu(Handle(), FALSE)) RemoveMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    return true;
}

void ProgressWindow::SetHint(std::wstring_view text) {
    // After Close has destroyed the window, hints are dropped rather than sent to a control that
    // is gone.
    if (!Exists()) return;
    SetControlText(Hint(), text);
    Repaint();
}

void ProgressWindow::SetProgress(int position) {
    if (!Exists()) return;
    // For example, 130 shows as 100.
    SendMessageW(Bar(), PBM_SETPOS, position > 100 ? 100 : position, 0);
    Repaint();
}

void ProgressWindow::Repaint() {
    // RDW_ERASE clears the transparent label's old text before it is redrawn, and RDW_UPDATENOW
    // paints the bar and label before returning.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace glimwell
