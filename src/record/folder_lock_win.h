// FolderLock: marks a recording's temporary folder as this running copy's for the recording's
// whole life, from the moment the folder is made until its archive is packed. A file inside the
// folder is held open with no sharing at all: another copy cannot open it (Windows and Wine both
// refuse with a sharing violation) and so leaves every file of the folder alone, whatever
// entries it holds; the system deletes the file when its handle closes, also when the copy
// that held it is killed, so a folder is never left locked.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/win_handles.h"

namespace glimwell {

// The lock file's name inside the folder; never packed.
inline constexpr wchar_t kFolderLockFile[] = L"录制中.lock";

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&&) = default;
    FolderLock& operator=(FolderLock&&) = default;

    // Takes `folder` (with or without its trailing backslash) for this copy. A sharing violation
    // means another running copy holds it.
    std::error_code Take(std::wstring_view folder);
    // Gives the folder up (the lock file goes with the handle); a second call does nothing.
    void Release() { file_.Reset(); }
    bool Held() const { return static_cast<bool>(file_); }

private:
    ScopedFile file_;
};

// True when another running copy holds `folder`: its lock, or (from a copy that takes no lock)
// its frames file open for writing.
bool IsFolderHeldElsewhere(std::wstring_view folder);

}  // namespace glimwell
