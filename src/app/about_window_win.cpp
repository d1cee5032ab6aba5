// AboutWindow: two labels, no behaviour of its own.
#include "app/about_window_win.h"

#include "ui/program_texts.h"
#include "ui/dpi_scale.h"

namespace glimwell {

namespace {

// The size in unscaled units; Create passes both through ScaleForDpi with the system DPI before
// using them.
constexpr int kAboutWidth = 340, kAboutHeight = 135;

const ControlRow kAboutLayout[] = {
    {.kind = ControlKind::Label, .name = L"标签1", .x = 16, .y = 20, .width = 300, .height = 20,
     .text = kAboutVersionLine},
    {.kind = ControlKind::Label, .name = L"标签2", .x = 16, .y = 52, .width = 300, .height = 36,
     .text = kAboutContactLine},
};

}  // namespace

bool AboutWindow::Create(HWND owner) {
    const int dpi = SystemDpi();
    RECT ownerPlace{};
    GetWindowRect(owner, &ownerPlace);
    WindowOptions options;
    options.className = L"GlimwellAboutWindow";
    options.caption = kAboutCaption;
    options.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    options.exStyle = WS_EX_DLGMODALFRAME;
    options.width = ScaleForDpi(kAboutWidth, dpi);
    options.height = ScaleForDpi(kAboutHeight, dpi);
    // Centres the window on the owner's rectangle: an owner 800 wide at left 100 and a window 340
    // wide gives x = 100 + (800 - 340) / 2 = 330, and an owner narrower than the window gives a
    // negative offset, so the window overhangs it on both sides.
    options.x = ownerPlace.left + (ownerPlace.right - ownerPlace.left - options.width) / 2;
    options.y = ownerPlace.top + (ownerPlace.bottom - ownerPlace.top - options.height) / 2;
    options.parent = owner;
    return CreateWindowFrom(options);
}

bool AboutWindow::OnCreate() { return layout_.Build(Handle(), kAboutLayout); }

void AboutWindow::OnCommand(int id, int, HWND) {
    // Any other command id is ignored.
    if (id == IDCANCEL || id == IDOK) Destroy();
}

void ShowAboutWindow(HWND owner) {
    // The window object lives on this stack frame for the whole of RunModal; a failed Create skips
    // RunModal, so nothing is shown.
    AboutWindow about;
    if (about.Create(owner)) RunModal(about, owner);
}

}  // namespace glimwell
