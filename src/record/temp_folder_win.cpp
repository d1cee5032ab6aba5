// The temporary folder's file-system steps. Renames go through FileMoves, so tests can make them
// fail as Windows does when another program holds a file in the folder open.
#include "record/temp_folder_win.h"

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "format/recording_file.h"
#include "platform/win_handles.h"
#include "platform/write_all_win.h"
#include "record/folder_lock_win.h"
#include "record/folder_rules.h"

namespace glimwell {

namespace fs = std::filesystem;

namespace {

// Numbered names tried before giving up; each one in the way is somebody's folder or a kept recording.
constexpr int kNamesTried = 100;
// A replaced file is written under its name with this added, then renamed over it.
constexpr wchar_t kReplacingSuffix[] = L".new";
// A file's space is given back in steps of this many bytes before it is deleted: small enough
// that no step holds up the windows for long.
constexpr std::int64_t kReleaseStep = 2ll << 20;

std::error_code SystemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

std::wstring WithoutTrailingSlashes(std::wstring_view folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
    return std::wstring(folder);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Cuts a file down to nothing in steps. Freeing the space of a file of many GB takes seconds,
// and that time can fall outside this thread: under Wine one server process cuts and deletes
// files for all threads, and every window of the program waits while it does. So the file's
// pages are first written out here (a step that meets pages still on their way to the disk waits
// for them, for up to a second under Wine), then cut in small steps, resting between them as long
// as they took, so that the other threads' calls are served in between. The deletion that follows
// has nothing left to free.
void ReleaseSpaceInSteps(const std::wstring& file) {
    ScopedFile handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!handle || !GetFileSizeEx(handle.Get(), &size) || size.QuadPart <= kReleaseStep) return;
    FlushFileBuffers(handle.Get());
    using Clock = std::chrono::steady_clock;
    Clock::duration owedRest{};
    for (std::int64_t left = size.QuadPart; left > 0;) {
        left = left > kReleaseStep ? left - kReleaseStep : 0;
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = left;
        const Clock::time_point stepStart = Clock::now();
        if (!SetFileInformationByHandle(handle.Get(), FileEndOfFileInfo, &end, sizeof end)) return;
        owedRest += Clock::now() - stepStart;
        // Sleep rounds up to the system's timer period: what it rested beyond the debt is credit.
        if (owedRest >= std::chrono::milliseconds(1)) {
            const Clock::time_point restStart = Clock::now();
            Sleep(1);
            owedRest -= Clock::now() - restStart;
        }
    }
}

// Our entries and the leftover of a replace that did not finish.
std::vector<std::wstring> OwnFileNames() {
    return {kFramesEntryFile, kConfigEntryFile, kMusicEntryFile, kMicrophoneEntryFile, kSystemSoundEntryFile,
            std::wstring(kConfigEntryFile) + kReplacingSuffix, kFolderLockFile};
}

}  // namespace

std::vector<fs::path> OwnEntryFiles() {
    return {fs::path(kFramesEntryFile), fs::path(kConfigEntryFile), fs::path(kMusicEntryFile),
            fs::path(kMicrophoneEntryFile), fs::path(kSystemSoundEntryFile)};
}

Failure MakeTempFolder(std::wstring_view cacheFolder, std::wstring_view fileName, const FileMoves& moves,
                       FolderLock& lock, std::wstring& folder, std::wstring& what) {
    bool setAside = false;
    for (int n = 1; n <= kNamesTried; ++n) {
        const std::wstring candidate = NumberedTempFolderText(cacheFolder, fileName, n);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            // Made by this copy alone (a folder is created once), and taken before any entry is in it.
            if (const std::error_code taken = lock.Take(candidate)) {
                RemoveDirectoryW(candidate.c_str());
                what = L"无法创建文件夹";
                return {taken, fs::path(candidate)};
            }
            folder = candidate;
            return {};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            what = L"无法创建文件夹";
            return SystemFailure(static_cast<int>(error), fs::path(candidate));
        }
        // Frames left under the plain name by a recording of ours are kept: they step aside, and
        // recovery offers them. Another running copy's folder, and anything else in the way that
        // is not ours, is not touched.
        if (n == 1 && !setAside && IsFolder(candidate) && IsFile(candidate + kFramesEntryFile) &&
            !IsFolderHeldElsewhere(candidate)) {
            std::wstring movedTo;
            if (const std::error_code moved = SetAsideFolder(candidate, moves, movedTo)) {
                what = L"无法移开未保存完的录制文件夹";
                return {moved, fs::path(candidate)};
            }
            setAside = true;
            --n;
        }
    }
    what = L"无法创建文件夹";
    return SystemFailure(ERROR_ALREADY_EXISTS, fs::path(NumberedTempFolderText(cacheFolder, fileName, kNamesTried)));
}

std::error_code SetAsideFolder(std::wstring_view folder, const FileMoves& moves, std::wstring& movedTo) {
    const std::wstring base = WithoutTrailingSlashes(folder);
    std::error_code moved;
    for (int n = 1; n <= kNamesTried; ++n) {
        const std::wstring target = SetAsideFolderText(base, n);
        moved = moves.Move(fs::path(base), fs::path(target), false);
        if (!moved) {
            movedTo = target + L"\\";
            return {};
        }
        if (!IsAlreadyExists(moved)) break;
    }
    return moved;
}

std::error_code ReplaceFileContents(const fs::path& file, ByteView bytes, const FileMoves& moves) {
    fs::path fresh = file;
    fresh += kReplacingSuffix;
    std::error_code result;
    {
        ScopedFile out(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out) return SystemError(GetLastError());
        if (const DWORD error = WriteAll(out.Get(), bytes)) result = SystemError(error);
        // The rename must not publish a file whose bytes are still only in the cache.
        if (!result && !FlushFileBuffers(out.Get())) result = SystemError(GetLastError());
        if (!CloseHandle(out.Detach()) && !result) result = SystemError(GetLastError());
    }
    if (!result) result = moves.Move(fresh, file, true);
    if (result) DeleteFileW(fresh.c_str());
    return result;
}

bool IsUsableConfig(const fs::path& config) {
    ScopedFile file(CreateFileW(config.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char first = 0;
    DWORD read = 0;
    return ReadFile(file.Get(), &first, 1, &read, nullptr) && read == 1;
}

bool IsFramesFileInUse(const fs::path& framesFile) {
    ScopedFile file(CreateFileW(framesFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}

void ReleaseFolder(std::wstring_view folder, const FileMoves& moves, bool alreadyAside) {
    std::wstring base = WithoutTrailingSlashes(folder);
    if (!alreadyAside) {
        // A kill while the space is given back must not leave a cut frames file that the next
        // start offers as an unfinished recording: the folder leaves recovery's sight first.
        for (int n = 1; n <= kNamesTried; ++n) {
            const std::wstring target = PackedFolderText(base, n);
            const std::error_code moved = moves.Move(fs::path(base), fs::path(target), false);
            if (!moved) {
                base = target;
                break;
            }
            if (!IsAlreadyExists(moved)) {
                // It cannot be renamed (a file in it is held open): the files are deleted at once,
                // each one whole or not at all, without the steps.
                for (const std::wstring& name : OwnFileNames()) DeleteFileW((base + L"\\" + name).c_str());
                RemoveDirectoryW(base.c_str());
                return;
            }
        }
    }
    for (const std::wstring& name : OwnFileNames()) {
        const std::wstring file = base + L"\\" + name;
        ReleaseSpaceInSteps(file);
        DeleteFileW(file.c_str());
    }
    // Fails, and so keeps the folder, when something that is not ours is in it.
    RemoveDirectoryW(base.c_str());
}

void RemoveOwnEntries(std::wstring_view folder) {
    const std::wstring base = WithoutTrailingSlashes(folder);
    for (const std::wstring& name : OwnFileNames()) DeleteFileW((base + L"\\" + name).c_str());
    RemoveDirectoryW(base.c_str());
}

}  // namespace glimwell
