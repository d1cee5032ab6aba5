// AppendFile over CreateFileW and WriteFile; failures carry GetLastError in the system category.
#include "platform/append_file.h"

#include <windows.h>

#include <algorithm>

namespace glimwell {

namespace {

constexpr std::size_t kWriteStep = 64u << 20;  // WriteFile takes at most a DWORD of bytes per call

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE AsHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

std::error_code AppendFile::Open(const std::filesystem::path& path, bool createNew) {
    Close();
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                              createNew ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return {};
}

std::error_code AppendFile::Write(ByteView bytes, std::size_t& written) {
    written = 0;
    if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    while (written < bytes.size()) {
        const DWORD step = static_cast<DWORD>(std::min(bytes.size() - written, kWriteStep));
        DWORD done = 0;
        if (!WriteFile(AsHandle(handle_), bytes.data() + written, step, &done, nullptr)) return LastError();
        if (done == 0) return {ERROR_WRITE_FAULT, std::system_category()};
        written += done;
    }
    return {};
}

std::error_code AppendFile::Close() {
    if (!IsOpen()) return {};
    const HANDLE file = AsHandle(handle_);
    handle_ = kNoHandle;
    if (!CloseHandle(file)) return LastError();
    return {};
}

}  // namespace glimwell
