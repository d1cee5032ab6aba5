// FileMoves over MoveFileExW; the failure carries GetLastError.
#include <windows.h>

#include "platform/file_moves.h"

namespace glimwell {

namespace {

class SystemMoves final : public FileMoves {
public:
    std::error_code Move(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace) const override {
        // MOVEFILE_WRITE_THROUGH returns only after the move reaches the disk; without
        // MOVEFILE_REPLACE_EXISTING an existing target makes MoveFileExW fail.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return {};
        return {static_cast<int>(GetLastError()), std::system_category()};
    }
};

}  // namespace

const FileMoves& SystemFileMoves() {
    static const SystemMoves moves;
    return moves;
}

bool IsAlreadyExists(const std::error_code& error) {
    // Either code counts, and only in the system category, where Move stores GetLastError.
    return error.category() == std::system_category() &&
           (error.value() == ERROR_ALREADY_EXISTS || error.value() == ERROR_FILE_EXISTS);
}

}  // namespace glimwell
