// ProgressWindow: a small window with a hint line and a progress bar, and, when its look has
// one, a button that asks to cancel. The user cannot close it: the close box and the button only
// call OnCancel, and the owner in code closes the window when the work has stopped. Packing a
// recording and exporting one show it, each with its own look.
#pragma once

#include <windows.h>

#include <span>
#include <string_view>

#include "ui/layout_win.h"
#include "ui/window_win.h"

namespace glimwell {

struct ProgressWindowLook {
    const wchar_t* className = nullptr;
    const wchar_t* caption = nullptr;
    int clientWidth = 0;  // 96-DPI pixels
    int clientHeight = 0;
    std::span<const ControlRow> layout;
    const wchar_t* hintName = nullptr;
    const wchar_t* barName = nullptr;
    const wchar_t* cancelName = nullptr;  // none: no cancel button, and no Close in the system menu
    // Paint each change at once: for work that runs on the window's own thread between two
    // reports (the recording file writer flushes and renames there), before the message queue
    // is read again. Work on a worker leaves painting to the message loop.
    bool paintEachChange = false;
};

class ProgressWindow : public Window {
public:
    // `look` must outlive the window.
    explicit ProgressWindow(const ProgressWindowLook& look) : look_(look) {}

    // Makes the window, owned by `owner`, hidden (RunModal shows a modal one).
    bool Create(HWND owner);
    // Makes the window and shows it at once, not modal.
    bool Open(HWND owner);
    void SetHint(std::wstring_view text);
    // The bar runs from 0 to `maximum`; positions beyond it show as a full bar.
    void SetRange(int maximum);
    void SetProgress(int position);
    // Greys the cancel button, once a cancel was asked for.
    void DisableCancel();
    void Close() { Destroy(); }

    HWND Bar() const { return layout_.Get(look_.barName); }
    HWND Hint() const { return layout_.Get(look_.hintName); }

protected:
    // The cancel button or the close box; the window stays until its owner closes it.
    virtual void OnCancel() {}

    bool OnCreate() override;
    void OnCommand(int id, int notifyCode, HWND control) override;
    bool OnClose() override;

private:
    void Repaint();

    const ProgressWindowLook& look_;
    Layout layout_;
    int maximum_ = 100;
};

}  // namespace glimwell
