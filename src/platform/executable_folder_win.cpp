// The program's folder from GetModuleFileNameW, with a buffer that grows for long paths.
#include "platform/executable_folder_win.h"

#include <windows.h>

namespace glimwell {

std::wstring ExecutableFolderText() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace glimwell
