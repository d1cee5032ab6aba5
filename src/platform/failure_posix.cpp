// The system's side of Failure on the native build: errno codes and the C library's message.
#include "platform/failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace glimwell {

Failure OutOfMemoryFailure(std::filesystem::path path) { return SystemFailure(ENOMEM, std::move(path)); }

Failure FileReadFailure(const std::filesystem::path& path) {
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0) return SystemFailure(errno, path);
    close(file);
    return {};
}

std::wstring ReasonText(const std::error_code& code) {
    const std::string text = code.message();
    return std::wstring(text.begin(), text.end());
}

}  // namespace glimwell
