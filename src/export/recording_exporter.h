// Exports a recording to MP4 (H.264) or WebM video or animated GIF: loads the frames and the period, measures
// the picture, rebuilds it frame by frame and hands every picture to the writer chosen by the
// target's extension. Reports progress per frame and stops when asked; a target left unfinished
// (failure or cancel) is removed. The recording itself is only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/byte_buffer.h"

namespace glimwell {

enum class ExportFormat { Mp4, WebM, Gif };

// By the target's extension, without regard to case: ".mp4", ".webm" or ".gif".
std::optional<ExportFormat> ExportFormatOf(const std::filesystem::path& target);

struct ExportOptions {
    bool lossless = false;  // WebM only: VP9 lossless instead of the small lossy default
};

enum class ExportOutcome { Done, Failed, Cancelled };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    std::wstring reason;     // why it failed, for the user
    std::uint64_t bytes = 0;  // size of the finished file
    std::size_t frames = 0;   // frames written
};

// Called after each frame with the frames done and the total; returning false cancels.
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

ExportResult ExportFrames(std::span<const ByteView> frames, std::int32_t periodMs, const std::filesystem::path& target,
                          const ExportOptions& options, const ExportProgress& progress);

// Loads `source` (a .vx file) into memory and exports it. Nothing is unpacked to disk, so
// `workFolder` is not used; the callers still pass one.
ExportResult ExportRecording(const std::filesystem::path& source, const std::filesystem::path& target,
                             const std::filesystem::path& workFolder, const ExportOptions& options,
                             const ExportProgress& progress);

// The message the user reads at the end: the size on success, the reason and the path otherwise.
std::wstring ExportMessage(const ExportResult& result, const std::filesystem::path& target);

}  // namespace glimwell
