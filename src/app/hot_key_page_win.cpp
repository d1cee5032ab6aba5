// The hot-key page: key boxes linked (window subclass) to capture keys, and the "设置" button.
#include "app/hot_key_page_win.h"

#include <commctrl.h>

#include <utility>

#include "app/hot_key_rules.h"
#include "app/main_window_layout_win.h"
#include "ui/controls_win.h"
#include "ui/message_box_win.h"
#include "platform/system_error_win.h"

namespace glimwell {

namespace {

// The controls of one set, by layout name.
struct KeySet {
    const wchar_t* caption;  // the set's group caption, as failure reports name it
    const wchar_t* keyBox;
    const wchar_t* shift;
    const wchar_t* ctrl;
    const wchar_t* alt;
};

constexpr KeySet kStartStopSet{L"开始/结束", kKeyCodeEdit1, kShiftCheck1, kCtrlCheck1, kAltCheck1};
constexpr KeySet kPauseResumeSet{L"暂停/继续", kKeyCodeEdit2, kShiftCheck2, kCtrlCheck2, kAltCheck2};

const KeySet& Set(int set) { return set == 1 ? kStartStopSet : kPauseResumeSet; }

}  // namespace

int CurrentModifierState() {
    auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    return (down(VK_CONTROL) ? kKeyStateCtrl : 0) | (down(VK_SHIFT) ? kKeyStateShift : 0) |
           (down(VK_MENU) ? kKeyStateAlt : 0);
}

HotKeyPage::HotKeyPage(const Layout& layout, HWND window, HotKeyTable& table, HotKeyAction togglePause,
                       HotKeyAction toggleStartStop)
    : layout_(layout),
      window_(window),
      table_(table),
      togglePause_(std::move(togglePause)),
      toggleStartStop_(std::move(toggleStartStop)) {
    showNotice = [](std::wstring_view text, bool success) {
        ShowMessage(text, kDefaultMessageTitle, MB_OK | (success ? MB_ICONINFORMATION : MB_ICONWARNING));
    };
    for (int set : {1, 2}) keyBoxLinks_[set - 1].Install(layout_.Get(Set(set).keyBox), *this);
}

bool HotKeyPage::HandleCommand(int id, int notifyCode) {
    if (id != layout_.IdOf(kSetHotKeysButton)) return false;
    if (notifyCode == BN_CLICKED) SetHotKeys();
    return true;
}

bool HotKeyPage::OnKeyPressed(int set, int keyCode, int modifierState) {
    const auto captured = CaptureKeyPress(keyCode, modifierState);
    if (!captured) return false;
    const KeySet& controls = Set(set);
    SetChecked(layout_.Get(controls.shift), captured->shift);
    SetChecked(layout_.Get(controls.alt), captured->alt);
    SetChecked(layout_.Get(controls.ctrl), captured->ctrl);
    SetControlText(layout_.Get(controls.keyBox), captured->keyText);
    return true;
}

std::optional<std::wstring> HotKeyPage::Register(int set, const HotKeyAction& action) {
    const KeySet& controls = Set(set);
    const unsigned modifiers = HotKeyModifiers(IsChecked(layout_.Get(controls.shift)),
                                               IsChecked(layout_.Get(controls.ctrl)),
                                               IsChecked(layout_.Get(controls.alt)));
    const unsigned keyCode = HotKeyCodeFromText(ControlText(layout_.Get(controls.keyBox)));
    if (keyCode == 0) return std::wstring(L"没有选择按键。");
    const int id = table_.RegisterRecordingHotKey(window_, modifiers, keyCode, action);
    if (id == 0) return SystemErrorText(GetLastError());
    registeredIds_[set - 1] = id;
    return std::nullopt;
}

void HotKeyPage::SetHotKeys() {
    // Both sets give up their previous keys first: a replaced key no longer acts, and a key
    // that moves from one set to the other is free when the other set registers it.
    for (int& id : registeredIds_) {
        table_.Unregister(id);
        id = 0;
    }
    std::wstring failures;
    for (int set : {2, 1}) {
        if (const auto reason = Register(set, set == 1 ? toggleStartStop_ : togglePause_))
            failures += std::wstring(L"\r\n") + Set(set).caption + L"：" + *reason;
    }
    if (!showNotice) return;
    if (failures.empty())
        showNotice(L"设置成功！", true);
    else
        showNotice(L"以下快捷键没有设置成功：" + failures, false);
}

// Every key pressed in a key box is a capture: the box is read-only, and the keys must not
// reach the default handling either (Alt would open the menu bar, Alt+F4 close the window).
void HotKeyPage::OnKeyBoxMessage(LinkMessage& m) {
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        m.Answer(0);
        OnKeyPressed(m.window == keyBoxLinks_[0].Window() ? 1 : 2, static_cast<int>(m.wParam), CurrentModifierState());
        break;
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        m.Answer(0);
        break;
    default:
        break;
    }
}

}  // namespace glimwell
