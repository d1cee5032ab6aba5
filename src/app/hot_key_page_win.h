// The hot-key page "快捷键" of the main window: its two read-only key boxes capture a key
// press (the key code and the modifier boxes of the set), and "设置" registers both sets as
// system-wide hot keys, pause/continue first, then start/stop, in place of their earlier keys.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/hot_key_table_win.h"
#include "ui/layout_win.h"
#include "ui/subclass_link_win.h"

namespace glimwell {

class HotKeyPage {
public:
    // `layout` holds the page's controls (by their layout names); `window` receives the keys.
    HotKeyPage(const Layout& layout, HWND window, HotKeyTable& table, HotKeyAction togglePause,
               HotKeyAction toggleStartStop);
    // Destroying the page takes the links out of the key boxes.
    HotKeyPage(const HotKeyPage&) = delete;
    HotKeyPage& operator=(const HotKeyPage&) = delete;

    // Runs the handler of a control notification; false when the control is not the page's.
    bool HandleCommand(int id, int notifyCode);

    // A key pressed in the key box of set 1 (start/stop) or 2 (pause/continue) with the
    // modifier state (bits: 1 Ctrl, 2 Shift, 4 Alt). False when the key was swallowed.
    bool OnKeyPressed(int set, int keyCode, int modifierState);

    // "设置": unregisters the keys both sets had, registers set 2, then set 1, and shows
    // "设置成功！" when both are registered; otherwise names each set that is not, with the
    // system's reason (or that no key was chosen).
    void SetHotKeys();

    // Shows the page's notice (success true: "设置成功！"); replaceable so that tests need not
    // answer a message box.
    std::function<void(std::wstring_view text, bool success)> showNotice;

private:
    void OnKeyBoxMessage(LinkMessage& m);
    // Registers one set from its boxes; the reason when it is not registered.
    std::optional<std::wstring> Register(int set, const HotKeyAction& action);

    const Layout& layout_;
    HWND window_;
    HotKeyTable& table_;
    HotKeyAction togglePause_;
    HotKeyAction toggleStartStop_;
    std::array<int, 2> registeredIds_{};  // the table id each set holds now, 0 for none
    SubclassLink<HotKeyPage, &HotKeyPage::OnKeyBoxMessage> keyBoxLinks_[2];
};

// The modifier state of the keyboard now, in the bits that OnKeyPressed takes.
int CurrentModifierState();

}  // namespace glimwell
