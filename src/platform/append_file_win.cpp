// AppendFile over CreateFileW and WriteFile; failures carry GetLastError in the system category.
#include "platform/append_file.h"

#include <windows.h>

#include "platform/write_all_win.h"

namespace glimwell {

namespace {

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

std::error_code AppendFile::Open(const std::filesystem::path& path, bool createNew) {
    Close();
    // FILE_APPEND_DATA without write access puts every write at the end; sharing only reads lets
    // others read but not write; CREATE_NEW refuses an existing file where OPEN_ALWAYS opens or
    // creates it.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                              createNew ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return {};
}

std::error_code AppendFile::Write(ByteView bytes, std::size_t& written) {
    written = 0;
    if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    // A nonzero result from WriteAll is its failure code and is wrapped in the system category
    // like GetLastError values; `written` holds what it reached.
    if (const DWORD error = WriteAll(AsHandle(handle_), bytes, &written))
        return {static_cast<int>(error), std::system_category()};
    return {};
}

std::error_code AppendFile::Close() {
    if (!IsOpen()) return {};
    const HANDLE file = AsHandle(handle_);
    // Cleared before CloseHandle, so a failed close still leaves the object closed and a repeat
    // Close does nothing.
    handle_ = kNoHandle;
    if (!CloseHandle(file)) return LastError();
    return {};
}

}  // namespace glimwell
