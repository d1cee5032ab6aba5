// Native build: a scratch file made with mkstemp in the temporary folder and unlinked at once,
// read and written with pread and pwrite.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/scratch_file.h"

namespace glimwell {

namespace {

// Append runs under mutex_, so each call gets its own range after end_. ReadAt takes no lock,
// because pread names its offset and leaves the descriptor's file position alone.
class PosixScratchFile final : public ScratchFile {
public:
    explicit PosixScratchFile(int fd) : fd_(fd) {}
    ~PosixScratchFile() override { ::close(fd_); }
    PosixScratchFile(const PosixScratchFile&) = delete;
    PosixScratchFile& operator=(const PosixScratchFile&) = delete;

    std::optional<std::uint64_t> Append(ByteView bytes) override {
        std::lock_guard lock(mutex_);
        if (broken_) return std::nullopt;
        const std::uint64_t start = end_;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t count = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                           static_cast<off_t>(start + done));
            // An interrupted call wrote nothing, so the same offset is tried again.
            if (count < 0 && errno == EINTR) continue;
            // Zero bytes or another error sets broken_; every later Append then returns nothing at
            // once, and end_ stays where it was.
            if (count <= 0) {
                broken_ = true;
                return std::nullopt;
            }
            done += static_cast<std::size_t>(count);
        }
        // end_ moves only once every byte is in: appending 10 bytes and then 5 returns 0 and then
        // 10.
        end_ += bytes.size();
        return start;
    }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t count = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (count < 0 && errno == EINTR) continue;
            // pread gives 0 at the end of the file, so a range reaching past what was appended
            // fails.
            if (count <= 0) return false;
            done += static_cast<std::size_t>(count);
        }
        return true;
    }

private:
    int fd_;
    std::mutex mutex_;
    std::uint64_t end_ = 0;
    bool broken_ = false;
};

}  // namespace

std::unique_ptr<ScratchFile> CreateScratchFile() {
    std::error_code error;
    std::string name = (std::filesystem::temp_directory_path(error) / "glimwell-XXXXXX").string();
    if (error) return nullptr;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    return std::make_unique<PosixScratchFile>(fd);
}

}  // namespace glimwell
