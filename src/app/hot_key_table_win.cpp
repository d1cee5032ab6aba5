// HotKeyTable over RegisterHotKey and a window subclass. The link is installed at the first
// successful registration, after the main window's other links, so it sees WM_HOTKEY first.
#include "app/hot_key_table_win.h"

#include <commctrl.h>

#include <utility>

namespace glimwell {

namespace {
constexpr UINT_PTR kHotKeyLinkId = 0x686b;
// The window timer that watches held keys; an id the window's own timers do not use.
constexpr UINT_PTR kReleaseTimerId = 0x686b;
}

HotKeyTable::~HotKeyTable() {
    if (linkedWindow_ && IsWindow(linkedWindow_)) RemoveWindowSubclass(linkedWindow_, Link, kHotKeyLinkId);
}

int HotKeyTable::RegisterRecordingHotKey(HWND window, UINT modifiers, UINT keyCode, HotKeyAction action) {
    const int id = Registrations() + 1;
    // MOD_NOREPEAT: a held key sends one WM_HOTKEY, not one per keyboard repeat, so holding the
    // start/stop key cannot start and at once stop a recording.
    if (!RegisterHotKey(window, id, modifiers | MOD_NOREPEAT, keyCode)) return 0;
    entries_.push_back({window, modifiers, keyCode, id, std::move(action)});
    if (!linkedWindow_ && SetWindowSubclass(window, Link, kHotKeyLinkId, reinterpret_cast<DWORD_PTR>(this)))
        linkedWindow_ = window;
    return id;
}

void HotKeyTable::Unregister(int id) {
    if (id < 1 || id > Registrations()) return;
    HotKeyEntry& entry = entries_[id - 1];
    UnregisterHotKey(entry.window, entry.id);
    // A WM_HOTKEY of this id still queued finds no action and does nothing.
    entry.action = nullptr;
}

LRESULT CALLBACK HotKeyTable::Link(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR self) {
    auto* table = reinterpret_cast<HotKeyTable*>(self);
    if (message == WM_HOTKEY) {
        // Only the table's ids are meant to arrive, but any program can post WM_HOTKEY, and the
        // system's own ids are negative: anything else goes on down the chain.
        const WPARAM position = wParam - 1;
        if (wParam >= 1 && position < table->entries_.size()) {
            // A key held down acts once. MOD_NOREPEAT asks the system for that, but not every
            // system honours it, so the key is also watched until it is let go.
            HotKeyEntry& entry = table->entries_[position];
            if (entry.held && (GetAsyncKeyState(static_cast<int>(entry.keyCode)) & 0x8000)) return 0;
            entry.held = true;
            SetTimer(window, kReleaseTimerId, kReleasePollMs, nullptr);
            // A copy: the action may pump messages, and a registration meanwhile grows the table.
            const HotKeyAction action = entry.action;
            try {
                return action ? action(window, message, wParam, lParam) : 0;
            } catch (...) {
                return 0;  // no exception leaves a window procedure
            }
        }
    } else if (message == WM_TIMER && wParam == kReleaseTimerId) {
        bool anyHeld = false;
        for (HotKeyEntry& entry : table->entries_) {
            if (entry.held && !(GetAsyncKeyState(static_cast<int>(entry.keyCode)) & 0x8000)) entry.held = false;
            anyHeld = anyHeld || entry.held;
        }
        if (!anyHeld) KillTimer(window, kReleaseTimerId);
        return 0;
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, Link, kHotKeyLinkId);
        table->linkedWindow_ = nullptr;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace glimwell
