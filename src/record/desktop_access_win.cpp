// The desktop calls of the system, as DesktopAccess hands them to the desktop grabber.
#include "record/desktop_access_win.h"

#include <array>

namespace glimwell {
namespace {

// Each call goes straight to the matching system function.
class SystemDesktops final : public DesktopAccess {
public:
    ScopedDesktop OpenInputDesktop() override {
        // Asks for all the access this process is allowed; a refusal gives an empty handle.
        return ScopedDesktop(::OpenInputDesktop(0, FALSE, MAXIMUM_ALLOWED));
    }
    HDESK ThreadDesktop() override { return GetThreadDesktop(GetCurrentThreadId()); }
    std::wstring NameOf(HDESK desktop) override {
        std::array<wchar_t, 256> name{};
        // The size passed leaves out the last, zeroed element, so the name read back always ends
        // in a terminator; a null handle or a failed read gives an empty name.
        if (!desktop || !GetUserObjectInformationW(desktop, UOI_NAME, name.data(),
                                                   static_cast<DWORD>(sizeof name - sizeof name[0]), nullptr))
            return {};
        return name.data();
    }
    bool MoveThreadTo(HDESK desktop) override { return SetThreadDesktop(desktop) != FALSE; }
    ScopedGetDc ScreenDc() override { return ScopedGetDc(GetDesktopWindow()); }
};

}  // namespace

std::unique_ptr<DesktopAccess> SystemDesktopAccess() { return std::make_unique<SystemDesktops>(); }

}  // namespace glimwell
