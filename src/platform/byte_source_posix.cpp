// File sources on the native build: pread, which takes its offset with every call.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/byte_source.h"

namespace glimwell {

namespace {

// Owns a descriptor from OpenFileSource and closes it when destroyed; the size is fixed at open,
// so Size does not follow later growth of the file.
class FileByteSource final : public ByteSource {
public:
    FileByteSource(int file, std::uint64_t size) : file_(file), size_(size) {}
    ~FileByteSource() override { close(file_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code& error) override {
        std::size_t done = 0;
        while (done < out.size()) {
            // pread takes its offset with each call and leaves the descriptor's position alone, so
            // threads can share the descriptor; a short count continues at offset + done.
            const ssize_t count = pread(file_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                error = std::error_code(errno, std::system_category());
                break;
            }
            // Zero means end of file; the count returned is then below out.size().
            if (count == 0) break;
            done += static_cast<std::size_t>(count);
        }
        return done;
    }

private:
    int file_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::filesystem::path& path, Failure& failure) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        failure = SystemFailure(errno, path);
        return nullptr;
    }
    struct stat info {};
    // Only regular files become sources; a folder fails with EISDIR, since open(2) read-only can
    // succeed on one.
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure = SystemFailure(S_ISDIR(info.st_mode) ? EISDIR : errno, path);
        close(file);
        return nullptr;
    }
    return std::make_unique<FileByteSource>(file, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace glimwell
