// Native side of OutputFile, over stdio.
#include <cerrno>
#include <cstdio>

#include "export/output_file.h"

namespace glimwell {

namespace {
std::FILE* File(void* handle) { return static_cast<std::FILE*>(handle); }
std::error_code LastError() { return {errno, std::generic_category()}; }
}  // namespace

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::filesystem::path& path) {
    Close();
    path_ = path;
    position_ = 0;
    error_.clear();
    handle_ = std::fopen(path.c_str(), "wb");
    if (!handle_) error_ = LastError();
    return handle_ != nullptr;
}

bool OutputFile::Write(ByteView bytes) {
    if (!handle_ || error_) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), File(handle_)) != bytes.size()) {
        error_ = LastError();
        return false;
    }
    position_ += bytes.size();
    return true;
}

bool OutputFile::Seek(std::uint64_t position) {
    if (!handle_ || error_) return false;
    if (fseeko(File(handle_), static_cast<off_t>(position), SEEK_SET) != 0) {
        error_ = LastError();
        return false;
    }
    position_ = position;
    return true;
}

bool OutputFile::Close() {
    if (!handle_) return !error_;
    if (std::fclose(File(handle_)) != 0 && !error_) error_ = LastError();
    handle_ = nullptr;
    return !error_;
}

void OutputFile::Remove() {
    Close();
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

}  // namespace glimwell
