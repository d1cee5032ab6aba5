// Base window class: the one window procedure and its message unpacking.
#include "ui/window_win.h"

#include <windowsx.h>
#include <commctrl.h>

#include "ui/dpi_scale.h"
#include "ui/layout_win.h"
#include "ui/trace_win.h"
#include "platform/win_handles.h"

namespace glimwell {

// DestroyWindow sends WM_NCDESTROY, which clears window_, so a later call to Destroy does nothing.
Window::~Window() { Destroy(); }

void Window::Destroy() {
    if (window_) DestroyWindow(window_);  // WM_NCDESTROY clears window_
}

bool Window::CreateWindowFrom(const WindowOptions& options) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class is registered only once per name in this module. Later windows of the same class
    // reuse its first cursor, icon, background and class style, and ignore those in their own
    // options.
    if (!GetClassInfoExW(instance, options.className, &existing)) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = options.classStyle;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = options.cursor ? options.cursor : LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = options.background;
        windowClass.hIcon = options.icon;
        windowClass.hIconSm = options.smallIcon;
        windowClass.lpszClassName = options.className;
        if (!RegisterClassExW(&windowClass)) return false;
    }
    // this travels as the creation parameter and is picked up at WM_NCCREATE. Success is read from
    // window_, which Procedure sets there and clears again if creation is undone.
    CreateWindowExW(options.exStyle, options.className, options.caption, options.style, options.x, options.y,
                    options.width, options.height, options.parent, options.menuOrId, instance, this);
    return window_ != nullptr;
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(window, message, wParam, lParam);

    if (message == WM_NCDESTROY) {
        // Clearing the pointer first keeps any later message from reaching the object; the null
        // window_ also makes Exists false, which ends RunModal's loop.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return self->Dispatch(message, wParam, lParam);
    } catch (...) {
        // A handler that failed has done what it could; the message counts as handled.
        TraceStoppedException(L"window procedure");
        return 0;
    }
}

LRESULT Window::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = window_;
    switch (message) {
    case WM_CREATE:
        // Answering -1 to WM_CREATE makes CreateWindowExW fail and return null.
        return OnCreate() ? 0 : -1;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND:
        // LOWORD is the control or menu id, HIWORD the notification code, and lParam the control
        // that sent it.
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        // The page is switched before OnNotify, so a derived window already sees the new page
        // shown.
        if (header.code == TCN_SELCHANGE) ShowSelectedTabPage(header.hwndFrom);
        return OnNotify(header);
    }
    case WM_PAINT: {
        ScopedPaint paint(window);
        OnPaint(paint.Dc(), paint.Area());
        return 0;
    }
    case WM_CLOSE:
        // OnClose decides: returning false keeps the window open.
        if (OnClose()) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_LBUTTONDOWN:
        // GET_X_LPARAM keeps the sign, which a raw LOWORD would lose for negative coordinates.
        OnLeftButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    default:
        break;
    }
    LRESULT result = 0;
    if (OnMessage(message, wParam, lParam, result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

void RunModal(Window& dialog, HWND owner) {
    if (!dialog.Exists()) return;
    // The owner is disabled only when it was enabled, so only then is it enabled again afterwards.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    ShowWindow(dialog.Handle(), SW_SHOW);
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (dialog.Exists()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // got is 0 for WM_QUIT and -1 on error. The dialog is closed either way, and the quit is
        // posted again once the owner has been enabled.
        if (got <= 0) {
            quit = got == 0;
            quitCode = static_cast<int>(msg.wParam);
            dialog.Destroy();
            break;
        }
        // Tab, Enter and Esc as in a dialog; Esc and Enter arrive as IDCANCEL and IDOK.
        if (IsDialogMessageW(dialog.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
        // Activation goes back to the owner rather than to some other window.
        SetForegroundWindow(owner);
    }
    if (quit) PostQuitMessage(quitCode);
}

WindowOptions CenteredPopupOptions(const wchar_t* className, const wchar_t* caption, int clientWidth,
                                   int clientHeight, HWND owner) {
    const int dpi = SystemDpi();
    WindowOptions options;
    options.className = className;
    options.caption = caption;
    options.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, ScaleForDpi(clientWidth, dpi), ScaleForDpi(clientHeight, dpi)};
    // AdjustWindowRectEx turns the scaled client size into the outer size, adding the caption and
    // the borders.
    AdjustWindowRectEx(&frame, options.style, FALSE, 0);
    options.width = frame.right - frame.left;
    options.height = frame.bottom - frame.top;
    // Centered on the primary screen, whose size is given by the two metrics.
    options.x = (GetSystemMetrics(SM_CXSCREEN) - options.width) / 2;
    options.y = (GetSystemMetrics(SM_CYSCREEN) - options.height) / 2;
    // With WS_POPUP the parent becomes the owner, so the popup stays above its owner.
    options.parent = owner;
    return options;
}

}  // namespace glimwell
