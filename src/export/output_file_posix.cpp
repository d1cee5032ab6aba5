// Native side of OutputFile, over stdio.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "export/output_file.h"

namespace glimwell {

namespace {
std::FILE* File(void* handle) { return static_cast<std::FILE*>(handle); }
// Reads errno, so it must run right after the failing call, before anything else can overwrite it.
std::error_code LastError() { return {errno, std::generic_category()}; }
}  // namespace

bool OutputFile::CreateNew(const std::filesystem::path& path, bool& exists) {
    // The "x" mode makes fopen fail when the file already exists; Open relies on EEXIST to go on
    // to the next temporary name.
    handle_ = std::fopen(path.c_str(), "wbx");
    if (!handle_) {
        exists = errno == EEXIST;
        error_ = LastError();
    }
    return handle_ != nullptr;
}

bool OutputFile::Write(ByteView bytes) {
    if (!handle_ || error_) return false;
    // A short fwrite count is a failure, and Position advances only on success.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), File(handle_)) != bytes.size()) {
        error_ = LastError();
        return false;
    }
    position_ += bytes.size();
    return true;
}

bool OutputFile::Seek(std::uint64_t position) {
    if (!handle_ || error_) return false;
    // fseeko takes an off_t, so positions past 2 GiB reach the file where off_t is 64 bits.
    if (fseeko(File(handle_), static_cast<off_t>(position), SEEK_SET) != 0) {
        error_ = LastError();
        return false;
    }
    position_ = position;
    return true;
}

bool OutputFile::FlushToDisk() {
    if (!handle_) return false;
    // fflush only moves stdio's buffer to the system; fsync then writes it to the disk.
    if (std::fflush(File(handle_)) == 0 && fsync(fileno(File(handle_))) == 0) return true;
    if (!error_) error_ = LastError();
    return false;
}

bool OutputFile::CloseHandleOnly() {
    if (!handle_) return !error_;
    // The handle is dropped even when fclose fails, so a later call never closes it twice, and an
    // earlier error is kept.
    if (std::fclose(File(handle_)) != 0 && !error_) error_ = LastError();
    handle_ = nullptr;
    return !error_;
}

void OutputFile::DeleteTemporary() {
    std::error_code ignored;
    if (!temporary_.empty()) std::filesystem::remove(temporary_, ignored);
}

}  // namespace glimwell
