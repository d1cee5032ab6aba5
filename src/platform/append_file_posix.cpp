// Native build: AppendFile over open(2) and write(2); failures carry errno in the system category.
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace glimwell {

namespace {
// Wraps errno as it is at the call, so it must run straight after the failing system call.
std::error_code LastError() { return {errno, std::system_category()}; }
}  // namespace

std::error_code AppendFile::Open(const std::filesystem::path& path, bool createNew) {
    Close();
    // O_EXCL makes the open fail when the file exists; O_APPEND places each write at the current
    // end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (createNew ? O_EXCL : 0), 0644);
    if (fd < 0) return LastError();
    handle_ = fd;
    return {};
}

std::error_code AppendFile::Write(ByteView bytes, std::size_t& written) {
    written = 0;
    if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    // write(2) may take fewer bytes than asked, so the loop continues from `written`; EINTR
    // retries.
    while (written < bytes.size()) {
        const ssize_t done = ::write(static_cast<int>(handle_), bytes.data() + written, bytes.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        // Zero bytes written would loop forever, so it ends as an I/O error.
        if (done == 0) return std::make_error_code(std::errc::io_error);
        written += static_cast<std::size_t>(done);
    }
    return {};
}

std::error_code AppendFile::Close() {
    if (!IsOpen()) return {};
    const int fd = static_cast<int>(handle_);
    // Cleared before close(2), so even a failed close leaves the object closed and a second Close
    // does nothing.
    handle_ = kNoHandle;
    if (::close(fd) != 0) return LastError();
    return {};
}

}  // namespace glimwell
