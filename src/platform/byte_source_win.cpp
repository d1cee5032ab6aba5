// File sources on Windows: one handle opened for reading and shared for reading and deletion;
// every read names its offset in an OVERLAPPED structure, so threads never race on a file
// pointer.
#include <windows.h>

#include <algorithm>

#include "platform/byte_source.h"

namespace glimwell {

namespace {

class FileByteSource final : public ByteSource {
public:
    FileByteSource(HANDLE file, std::uint64_t size) : file_(file), size_(size) {}
    ~FileByteSource() override { CloseHandle(file_); }
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code& error) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = offset + done;
            OVERLAPPED place{};
            place.Offset = static_cast<DWORD>(at);
            place.OffsetHigh = static_cast<DWORD>(at >> 32);
            // ReadFile takes at most 4 GiB - 1 at once; a stage of 1 GiB keeps it simple.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
            DWORD count = 0;
            if (!ReadFile(file_, out.data() + done, want, &count, &place)) {
                const DWORD code = GetLastError();
                if (code != ERROR_HANDLE_EOF) error = std::error_code(static_cast<int>(code), std::system_category());
                break;
            }
            if (count == 0) break;
            done += count;
        }
        return done;
    }

private:
    HANDLE file_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::filesystem::path& path, Failure& failure) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failure = SystemFailure(static_cast<int>(GetLastError()), path);
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        failure = SystemFailure(static_cast<int>(GetLastError()), path);
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<FileByteSource>(file, static_cast<std::uint64_t>(size.QuadPart));
}

}  // namespace glimwell
