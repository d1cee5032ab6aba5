// DesktopAccess: the system calls that following the input desktop needs, behind an interface so
// that tests can play what Wine never shows: an input desktop that this process may not open
// (the secure desktop of a UAC prompt, the lock screen) or may not move its thread to.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/win_handles.h"

namespace glimwell {

class DesktopAccess {
public:
    virtual ~DesktopAccess() = default;
    // The desktop that receives input; none when this process may not open it.
    virtual ScopedDesktop OpenInputDesktop() = 0;
    // The desktop the calling thread works on. The system owns this handle: never closed.
    virtual HDESK ThreadDesktop() = 0;
    // The desktop's name; empty when it cannot be read.
    virtual std::wstring NameOf(HDESK desktop) = 0;
    // Moves the calling thread to `desktop`; fails while the thread has windows or hooks where
    // it is, as the thread of the program's windows always has.
    virtual bool MoveThreadTo(HDESK desktop) = 0;
    // The device context of the whole screen of the thread's desktop.
    virtual ScopedGetDc ScreenDc() = 0;
};

// The system's own desktop calls.
std::unique_ptr<DesktopAccess> SystemDesktopAccess();

}  // namespace glimwell
