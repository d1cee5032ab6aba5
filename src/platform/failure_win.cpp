// The system's side of Failure on Windows: GetLastError codes and FormatMessageW's words.
#include "platform/failure.h"

#include <windows.h>

#include "platform/system_error_win.h"

namespace glimwell {

Failure OutOfMemoryFailure(std::filesystem::path path) { return SystemFailure(ERROR_NOT_ENOUGH_MEMORY, std::move(path)); }

Failure FileReadFailure(const std::filesystem::path& path) {
    // All share modes are granted so the check asks only whether the file can be read, not whether
    // another program holds it; the handle is closed at once.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SystemFailure(static_cast<int>(GetLastError()), path);
    CloseHandle(file);
    return {};
}

std::wstring ReasonText(const std::error_code& code) {
    // System codes are GetLastError values worded by SystemErrorText; other categories use the
    // standard library's message, widened char by char.
    if (code.category() == std::system_category()) return SystemErrorText(static_cast<DWORD>(code.value()));
    const std::string text = code.message();
    return std::wstring(text.begin(), text.end());
}

}  // namespace glimwell
