// HotKeyTable: the system-wide hot keys of the program and the link in the main window's
// procedure chain that turns WM_HOTKEY into the action of the key's entry. Entries are only
// ever appended; a key code registered again first unregisters its earlier entries, so a
// second click on "设置" with the same keys succeeds.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "ui/subclass_link_win.h"

namespace glimwell {

// A hot key as it was pressed: the entry's id and the key with its modifiers.
struct HotKeyPress {
    int id;
    UINT modifiers;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, added
    UINT keyCode;    // virtual-key code
};

// What a hot key does.
using HotKeyAction = std::function<void(const HotKeyPress& press)>;

struct HotKeyEntry {
    HWND window;         // receives the hot key
    UINT modifiers;      // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, added
    UINT keyCode;        // virtual-key code
    int id;              // the id given to the system: the entry's position + 1
    HotKeyAction action;
    bool held = false;   // acted on, and the key not yet let go: further WM_HOTKEY are repeats
};

class HotKeyTable {
public:
    // Destroying the table takes its link out of a window that still exists. Registered keys
    // stay with the window, which drops them when it is destroyed.
    HotKeyTable() = default;
    HotKeyTable(const HotKeyTable&) = delete;
    HotKeyTable& operator=(const HotKeyTable&) = delete;

    // Registers the key, without keyboard repeats, with the id registrations + 1. On success
    // appends the entry, links into `window`'s procedure at the first success, and returns the
    // id; returns 0 and changes nothing when the system refuses the key (GetLastError then
    // holds the system's reason).
    int RegisterRecordingHotKey(HWND window, UINT modifiers, UINT keyCode, HotKeyAction action);

    // Unregisters the key of entry `id` and drops its action, so the key no longer acts; the
    // entry stays. Nothing for an id that is not in the table or was unregistered already.
    void Unregister(int id);

    // How often a held key is looked at until it is let go.
    static constexpr UINT kReleasePollMs = 30;

    const std::vector<HotKeyEntry>& Entries() const { return entries_; }
    int Registrations() const { return static_cast<int>(entries_.size()); }

private:
    void OnLinkMessage(LinkMessage& m);

    std::vector<HotKeyEntry> entries_;
    SubclassLink<HotKeyTable, &HotKeyTable::OnLinkMessage> link_;
};

}  // namespace glimwell
