// The temporary folder of one recording on the file system: made at start beside anything that
// is not ours, stepped aside after a failed pack, released once its archive is complete. Inside
// it only our own entries (the frames file, Config, Music) are ever read, replaced or deleted,
// so a user's files that happen to be there are never packed or removed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/failure.h"
#include "platform/file_moves.h"

namespace glimwell {

class FolderLock;

// Our own entries of a temporary folder as file names, in the order they are packed.
std::vector<std::filesystem::path> OwnEntryFiles();

// Makes a new temporary folder for `fileName` in `cacheFolder` (which should exist), takes it for
// this copy with `lock` and sets `folder` to its text with the trailing backslash. A folder of the
// plain name that holds a frames file (a recording of ours that never became an archive) is set
// aside first, unless another running copy holds it; any other folder or file in the way is left
// alone and the next numbered name is taken. A failure names the folder and `what` says which
// step failed.
Failure MakeTempFolder(std::wstring_view cacheFolder, std::wstring_view fileName, const FileMoves& moves,
                       FolderLock& lock, std::wstring& folder, std::wstring& what);

// Moves `folder` (with or without its trailing backslash) to the first free "(未打包n)" name;
// `movedTo` gets the new text with a trailing backslash.
std::error_code SetAsideFolder(std::wstring_view folder, const FileMoves& moves, std::wstring& movedTo);

// Writes `bytes` to `file` by way of a new file beside it that is flushed and renamed over it,
// so the old content stays whole until the new one is on the disk.
std::error_code ReplaceFileContents(const std::filesystem::path& file, ByteView bytes, const FileMoves& moves);

// False when the INI entry is missing, empty or cannot be read.
bool IsUsableConfig(const std::filesystem::path& config);

// True when another program (a second running copy recording into it) holds the frames file open:
// the recorder opens it without write sharing, so an open for writing is refused.
bool IsFramesFileInUse(const std::filesystem::path& framesFile);

// Once the archive is complete: renames the folder out of recovery's sight ("(已打包n)") unless
// `alreadyAside`, gives back our entries' space in small steps and deletes them, then removes the
// folder when nothing else is left in it. Runs on the calling thread; takes seconds for large files.
void ReleaseFolder(std::wstring_view folder, const FileMoves& moves, bool alreadyAside = false);

// Deletes our own entries and then the folder, if it is empty: what a start that failed made.
void RemoveOwnEntries(std::wstring_view folder);

}  // namespace glimwell
