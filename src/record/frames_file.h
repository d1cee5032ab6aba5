// FramesFile: the frames file of the running recording ("录制文件Temp" in the temporary folder) as
// the target of the frame spool. A retry makes the folder again if it was removed and appends.
#pragma once

#include <filesystem>

#include "platform/append_file.h"
#include "record/frame_spool.h"

namespace glimwell {

class FramesFile : public SpoolTarget {
public:
    explicit FramesFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Creates the file; an existing one (frames of an earlier recording) makes it fail, never cut.
    std::error_code Create() { return file_.Open(path_, true); }
    const std::filesystem::path& Path() const { return path_; }

    std::error_code Write(ByteView bytes, std::size_t& written) override { return file_.Write(bytes, written); }
    std::error_code Reopen() override;
    std::error_code Close() override { return file_.Close(); }

private:
    std::filesystem::path path_;
    AppendFile file_;
};

}  // namespace glimwell
