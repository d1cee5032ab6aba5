// Recording files for the benchmarks: a ZIP64 archive written entry by entry through minizip, so
// that a frames entry of any size is written a frame at a time, as the recorder packs it.
#pragma once

#include <minizip/zip.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "format/frame_format.h"
#include "format/recording_file.h"
#include "platform/byte_buffer.h"

namespace glimwell::bench {

class ArchiveWriter {
public:
    explicit ArchiveWriter(const std::filesystem::path& path) {
        zip_ = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    }
    ~ArchiveWriter() { Close(); }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool Open(std::string_view name, bool deflate) {
        zip_fileinfo info{};
        return zip_ && zipOpenNewFileInZip3_64(zip_, std::string(name).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                               deflate ? Z_DEFLATED : 0, 1, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                               nullptr, 0, 1) == ZIP_OK;
    }
    bool Write(ByteView bytes) {
        return zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    }
    // One frame and its delimiter.
    bool WriteFrame(ByteView frame) { return Write(frame) && Write(ByteView(FrameDelimiter)); }
    void CloseEntry() { zipCloseFileInZip(zip_); }
    // The settings entry with the frame period, then the archive's directory.
    void Finish(int periodMs) {
        CloseEntry();
        const Bytes config = BuildRecordingConfig(periodMs, L"0", L"0", L"");
        Open(kConfigEntryName, true);
        Write(config);
        CloseEntry();
        Close();
    }
    void Close() {
        if (zip_) zipClose(zip_, nullptr);
        zip_ = nullptr;
    }

private:
    zipFile zip_ = nullptr;
};

}  // namespace glimwell::bench
