// AppendFile: a file opened for adding bytes at its end, with the system's reason on failure.
// The frames of a recording go to disk through it while the recording runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/byte_buffer.h"

namespace glimwell {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending, creating it when missing; with `createNew` an existing file is
    // never opened (it fails instead), so nothing already there can be added to or cut.
    // Other readers may open the file meanwhile; no other writer may.
    std::error_code Open(const std::filesystem::path& path, bool createNew);
    // Writes all of `bytes` at the end; `written` says how many reached the file, also on failure.
    std::error_code Write(ByteView bytes, std::size_t& written);
    // Closes the file; safe to call twice.
    std::error_code Close();
    bool IsOpen() const { return handle_ != kNoHandle; }

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;  // a HANDLE on Windows, a descriptor elsewhere
};

}  // namespace glimwell
