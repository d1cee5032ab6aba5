// Windows side of OutputFile: a wide path through CreateFileW, shared for reading only, so a
// player may look at the file while it grows but nothing else writes it.
#include <windows.h>

#include <algorithm>

#include "export/output_file.h"

namespace glimwell {

namespace {
std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }
}  // namespace

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::filesystem::path& path) {
    Close();
    path_ = path;
    position_ = 0;
    error_.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = LastError();
        return false;
    }
    handle_ = file;
    return true;
}

bool OutputFile::Write(ByteView bytes) {
    if (!handle_ || error_) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data() + done, chunk, &written, nullptr) || written != chunk) {
            error_ = LastError();
            return false;
        }
        done += written;
    }
    position_ += bytes.size();
    return true;
}

bool OutputFile::Seek(std::uint64_t position) {
    if (!handle_ || error_) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) {
        error_ = LastError();
        return false;
    }
    position_ = position;
    return true;
}

bool OutputFile::Close() {
    if (!handle_) return !error_;
    if (!CloseHandle(handle_) && !error_) error_ = LastError();
    handle_ = nullptr;
    return !error_;
}

void OutputFile::Remove() {
    Close();
    if (!path_.empty()) DeleteFileW(path_.c_str());
}

}  // namespace glimwell
