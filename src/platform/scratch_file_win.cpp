// Scratch files on Windows: a unique name in the temporary folder, opened to be deleted on close
// and marked temporary (the system keeps it in its cache where it can). Reads and writes name
// their offsets, so no thread depends on a file pointer.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/scratch_file.h"

namespace glimwell {

namespace {

class WinScratchFile final : public ScratchFile {
public:
    explicit WinScratchFile(HANDLE file) : file_(file) {}
    ~WinScratchFile() override { CloseHandle(file_); }
    WinScratchFile(const WinScratchFile&) = delete;
    WinScratchFile& operator=(const WinScratchFile&) = delete;

    std::optional<std::uint64_t> Append(ByteView bytes) override {
        std::lock_guard lock(mutex_);
        if (broken_) return std::nullopt;
        const std::uint64_t start = end_;
        std::size_t done = 0;
        while (done < bytes.size()) {
            OVERLAPPED place = At(start + done);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD count = 0;
            if (!WriteFile(file_, bytes.data() + done, want, &count, &place) || count == 0) {
                broken_ = true;
                return std::nullopt;
            }
            done += count;
        }
        end_ += bytes.size();
        return start;
    }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            OVERLAPPED place = At(offset + done);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
            DWORD count = 0;
            if (!ReadFile(file_, out.data() + done, want, &count, &place) || count == 0) return false;
            done += count;
        }
        return true;
    }

private:
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(offset);
        place.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return place;
    }

    HANDLE file_;
    std::mutex mutex_;
    std::uint64_t end_ = 0;
    bool broken_ = false;
};

}  // namespace

std::unique_ptr<ScratchFile> CreateScratchFile() {
    wchar_t folder[MAX_PATH + 1]{};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return nullptr;
    wchar_t name[MAX_PATH]{};
    // Creates the file under a name no one else has.
    if (GetTempFileNameW(folder, L"glw", 0, name) == 0) return nullptr;
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    return std::make_unique<WinScratchFile>(file);
}

}  // namespace glimwell
