// HotKeyTable over RegisterHotKey and a window subclass. The link is installed at the first
// successful registration, after the main window's other links, so it sees WM_HOTKEY first.
#include "app/hot_key_table_win.h"

#include <utility>

namespace glimwell {

namespace {
// The window timer that watches held keys; an id the window's own timers do not use.
constexpr UINT_PTR kReleaseTimerId = 0x686b;
}

int HotKeyTable::RegisterRecordingHotKey(HWND window, UINT modifiers, UINT keyCode, HotKeyAction action) {
    const int id = Registrations() + 1;
    // MOD_NOREPEAT: a held key sends one WM_HOTKEY, not one per keyboard repeat, so holding the
    // start/stop key cannot start and at once stop a recording.
    if (!RegisterHotKey(window, id, modifiers | MOD_NOREPEAT, keyCode)) return 0;
    entries_.push_back({window, modifiers, keyCode, id, std::move(action)});
    if (!link_.Window()) link_.Install(window, *this);
    return id;
}

void HotKeyTable::Unregister(int id) {
    if (id < 1 || id > Registrations()) return;
    HotKeyEntry& entry = entries_[id - 1];
    UnregisterHotKey(entry.window, entry.id);
    // A WM_HOTKEY of this id still queued finds no action and does nothing.
    entry.action = nullptr;
}

void HotKeyTable::OnLinkMessage(LinkMessage& m) {
    if (m.message == WM_HOTKEY) {
        // Only the table's ids are meant to arrive, but any program can post WM_HOTKEY, and the
        // system's own ids are negative: anything else goes on down the chain.
        const WPARAM position = m.wParam - 1;
        if (m.wParam < 1 || position >= entries_.size()) return;
        m.Answer(0);
        // A key held down acts once. MOD_NOREPEAT asks the system for that, but not every
        // system honours it, so the key is also watched until it is let go.
        HotKeyEntry& entry = entries_[position];
        if (entry.held && (GetAsyncKeyState(static_cast<int>(entry.keyCode)) & 0x8000)) return;
        entry.held = true;
        SetTimer(m.window, kReleaseTimerId, kReleasePollMs, nullptr);
        // A copy: the action may pump messages, and a registration meanwhile grows the table.
        const HotKeyAction action = entry.action;
        if (action) action(HotKeyPress{static_cast<int>(m.wParam), LOWORD(m.lParam), HIWORD(m.lParam)});
    } else if (m.message == WM_TIMER && m.wParam == kReleaseTimerId) {
        m.Answer(0);
        bool anyHeld = false;
        for (HotKeyEntry& entry : entries_) {
            if (entry.held && !(GetAsyncKeyState(static_cast<int>(entry.keyCode)) & 0x8000)) entry.held = false;
            anyHeld = anyHeld || entry.held;
        }
        if (!anyHeld) KillTimer(m.window, kReleaseTimerId);
    }
}

}  // namespace glimwell
