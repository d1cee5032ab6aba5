// Native FileMoves over rename; without `replace`, an existing target is refused first.
#include <cerrno>
#include <cstdio>

#include "platform/file_moves.h"

namespace glimwell {

namespace {

class SystemMoves final : public FileMoves {
public:
    std::error_code Move(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace) const override {
        std::error_code ec;
        // rename(2) replaces an existing target without asking, so without `replace` the target is
        // checked first; symlink_status counts a dangling link as present.
        if (!replace && std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
            return std::make_error_code(std::errc::file_exists);
        if (std::rename(from.c_str(), to.c_str()) == 0) return {};
        // errno goes into the generic category, so IsAlreadyExists compares it with std::errc
        // values.
        return {errno, std::generic_category()};
    }
};

}  // namespace

const FileMoves& SystemFileMoves() {
    static const SystemMoves moves;
    return moves;
}

bool IsAlreadyExists(const std::error_code& error) {
    // rename(2) onto a folder that is not empty fails with ENOTEMPTY or EEXIST.
    return error == std::errc::file_exists || error == std::errc::directory_not_empty;
}

}  // namespace glimwell
