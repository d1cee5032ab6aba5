// The file an export writes: created or replaced, written in order with a few seeks back to
// patch sizes, closed with the system's error kept, and removed again when the export fails
// or is cancelled, so no partial file is left behind. One implementation per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/byte_buffer.h"

namespace glimwell {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file; false with Error() set when it cannot.
    bool Open(const std::filesystem::path& path);
    // Writes at the current position; after the first failure every call does nothing.
    bool Write(ByteView bytes);
    bool Seek(std::uint64_t position);
    std::uint64_t Position() const { return position_; }
    // Closes the file; a second call does nothing. False when the last writes did not reach the disk.
    bool Close();
    // Closes and deletes the file, keeping the first error.
    void Remove();

    const std::error_code& Error() const { return error_; }
    bool Failed() const { return static_cast<bool>(error_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::filesystem::path path_;
    std::uint64_t position_ = 0;
    std::error_code error_;
};

}  // namespace glimwell
