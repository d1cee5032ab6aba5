// Windows side of OutputFile: a wide path through CreateFileW, shared for reading only, so a
// player may look at the file while it grows but nothing else writes it.
#include <windows.h>

#include <algorithm>

#include "export/output_file.h"
#include "platform/write_all_win.h"

namespace glimwell {

namespace {
// GetLastError codes belong to the system category, not the generic one.
std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }
}  // namespace

bool OutputFile::CreateNew(const std::filesystem::path& path, bool& exists) {
    // CREATE_NEW fails when the name is taken, which lets Open move on to the next temporary name;
    // FILE_SHARE_READ lets other programs open the file for reading only while it is written.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Either code means the name exists, so Open tries the next one instead of giving up.
        exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error_ = {static_cast<int>(code), std::system_category()};
        return false;
    }
    handle_ = file;
    return true;
}

bool OutputFile::Write(ByteView bytes) {
    if (!handle_ || error_) return false;
    // WriteAll returns zero on success and a system error code otherwise; the position moves only
    // after success.
    if (const DWORD error = WriteAll(handle_, bytes)) {
        error_ = {static_cast<int>(error), std::system_category()};
        return false;
    }
    position_ += bytes.size();
    return true;
}

bool OutputFile::Seek(std::uint64_t position) {
    if (!handle_ || error_) return false;
    LARGE_INTEGER to;
    // The 64-bit LARGE_INTEGER carries positions beyond 4 GiB.
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) {
        error_ = LastError();
        return false;
    }
    position_ = position;
    return true;
}

bool OutputFile::FlushToDisk() {
    if (!handle_) return false;
    // FlushFileBuffers writes the system's cache of this file to the disk before Commit renames
    // it.
    if (FlushFileBuffers(handle_)) return true;
    if (!error_) error_ = LastError();
    return false;
}

bool OutputFile::CloseHandleOnly() {
    if (!handle_) return !error_;
    // The handle is cleared even when CloseHandle fails, so it is never closed twice; the first
    // error stays.
    if (!CloseHandle(handle_) && !error_) error_ = LastError();
    handle_ = nullptr;
    return !error_;
}

void OutputFile::DeleteTemporary() {
    // The result of DeleteFileW is ignored: a failed delete leaves the temporary name behind.
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
}

}  // namespace glimwell
