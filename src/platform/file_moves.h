// FileMoves: the renames by which a finished file takes its place and a folder steps aside. The
// system's own is the default; tests put a stand-in in front of it to make a rename fail as it
// does on Windows when another program holds the target open, which Wine never does.
#pragma once

#include <filesystem>
#include <system_error>

namespace glimwell {

class FileMoves {
public:
    virtual ~FileMoves() = default;
    // Renames the file or folder `from` to `to` on the same volume, written through to the disk.
    // With `replace`, a file at `to` is replaced; without it, anything at `to` makes it fail.
    virtual std::error_code Move(const std::filesystem::path& from, const std::filesystem::path& to,
                                 bool replace) const = 0;
};

// The system's renames (MoveFileExW on Windows, rename elsewhere).
const FileMoves& SystemFileMoves();

// True when a Move without `replace` failed because something is at the target already.
bool IsAlreadyExists(const std::error_code& error);

}  // namespace glimwell
