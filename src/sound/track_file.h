// TrackFile: a track's file in the recording's folder, created new and appended to.
#pragma once

#include <filesystem>

#include "platform/append_file.h"
#include "sound/track_recorder.h"

namespace glimwell {

class TrackFile final : public TrackTarget {
public:
    explicit TrackFile(std::filesystem::path path) : path_(std::move(path)) {}
    // Creates the file; an existing one is never cut.
    std::error_code Create() { return file_.Open(path_, true); }
    std::error_code Write(ByteView bytes, std::size_t& written) override;
    std::error_code Close() override { return file_.Close(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    AppendFile file_;
};

}  // namespace glimwell
