// FolderLock: the lock file held open without sharing and deleted on close.
#include "record/folder_lock_win.h"

#include "format/recording_file.h"
#include "record/temp_folder_win.h"

namespace glimwell {

namespace {

std::wstring LockPath(std::wstring_view folder) {
    std::wstring path(folder);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + kFolderLockFile;
}

}  // namespace

std::error_code FolderLock::Take(std::wstring_view folder) {
    Release();
    // No sharing: every other open of the file fails while this handle lives, in this process
    // and in any other; delete on close: nothing is left behind, whatever ends the copy.
    file_.Reset(CreateFileW(LockPath(folder).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file_) return {static_cast<int>(GetLastError()), std::system_category()};
    return {};
}

bool IsFolderHeldElsewhere(std::wstring_view folder) {
    FolderLock probe;
    if (const std::error_code taken = probe.Take(folder))
        return taken.value() == ERROR_SHARING_VIOLATION || taken.value() == ERROR_ACCESS_DENIED;
    probe.Release();
    std::wstring frames(folder);
    if (frames.empty() || frames.back() != L'\\') frames += L'\\';
    return IsFramesFileInUse(frames + kFramesEntryFile);
}

}  // namespace glimwell
