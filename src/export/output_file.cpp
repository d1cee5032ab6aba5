// OutputFile's steps that are the same on every system: the temporary name, opening beside the
// target, and the commit order (flush, close, rename).
#include "export/output_file.h"

#include <string>
#include <utility>

namespace glimwell {

namespace {
// Names tried before giving up: leftovers of earlier exports that were killed take the first ones.
constexpr int kTemporaryNamesTried = 100;
}  // namespace

std::filesystem::path OutputTemporaryName(const std::filesystem::path& target, int n) {
    std::filesystem::path name = target;
    name += n > 1 ? ".partial" + std::to_string(n) : std::string(".partial");
    return name;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::filesystem::path& target) {
    Discard();
    path_ = target;
    position_ = 0;
    error_.clear();
    committed_ = false;
    kept_.clear();
    for (int n = 1; n <= kTemporaryNamesTried; ++n) {
        bool exists = false;
        const std::filesystem::path candidate = OutputTemporaryName(target, n);
        if (CreateNew(candidate, exists)) {
            temporary_ = candidate;
            error_.clear();
            return true;
        }
        if (!exists) return false;
    }
    return false;
}

bool OutputFile::Commit() {
    if (committed_) return true;
    if (!handle_) {
        if (!error_) error_ = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // The rename must never publish a file whose tail is still in the cache: a power cut would
    // then leave a damaged file where the user's old one was.
    const bool flushed = !error_ && FlushToDisk();
    const bool closed = CloseHandleOnly();
    if (!flushed || !closed || error_) return false;
    if (const std::error_code moved = moves_.Move(temporary_, path_, true)) {
        // The file is complete and on the disk; only its name could not be given. It stays.
        error_ = moved;
        kept_ = std::exchange(temporary_, {});
        return false;
    }
    temporary_.clear();
    committed_ = true;
    return true;
}

void OutputFile::Discard() {
    CloseHandleOnly();
    DeleteTemporary();
    temporary_.clear();
}

}  // namespace glimwell
