// The system's words for a failure: FormatMessageW for the system's codes.
#include "platform/failure.h"

#include <windows.h>

#include "platform/system_error_win.h"

namespace glimwell {

std::wstring ReasonText(const std::error_code& code) {
    if (code.category() == std::system_category()) return SystemErrorText(static_cast<DWORD>(code.value()));
    const std::string text = code.message();
    return std::wstring(text.begin(), text.end());
}

}  // namespace glimwell
