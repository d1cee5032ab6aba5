// Exports a recording to MP4 (H.264) or WebM video or animated GIF: reads the frames as a stream
// (a first pass measures the picture and counts the frames), rebuilds the picture frame by
// frame and hands every picture to the writer chosen by the target's extension. Reports progress per frame and stops when asked; a target left unfinished
// (failure or cancel) is removed. The recording itself is only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "export/export_range.h"
#include "export/frame_sequence.h"
#include "platform/byte_buffer.h"
#include "platform/file_moves.h"

namespace glimwell {

enum class ExportFormat { Mp4, WebM, Gif };

// By the target's extension, without regard to case: ".mp4", ".webm" or ".gif".
std::optional<ExportFormat> ExportFormatOf(const std::filesystem::path& target);

struct ExportOptions {
    bool lossless = false;  // WebM only: VP9 lossless instead of the small lossy default
    // Only this part of the recording; its first picture is the whole picture at its first
    // frame. A range that starts at or after the recording's end is refused.
    std::optional<TimeRange> range;
    const FileMoves* moves = nullptr;  // the final rename; the system's when none (tests fail it)
};

enum class ExportOutcome { Done, Failed, Cancelled };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    std::wstring reason;     // why it failed, for the user
    std::uint64_t bytes = 0;  // size of the finished file
    std::size_t frames = 0;   // frames written
    std::int32_t width = 0;   // the picture exported, once its size is known
    std::int32_t height = 0;
    std::wstring damage;      // Done from a damaged recording: why the frames after it are missing
    // Done, but the recording's sound is missing or cut short in it (a damaged track): why.
    std::wstring soundProblem;
    // Failed only at the final rename: the finished file, kept under its temporary name.
    std::filesystem::path keptAs;
};

// Called after each frame with the frames done and the total; returning false cancels. While the
// first pass still counts the frames it is called now and then with (0, 0).
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Exports the frames in two passes over `frames`. A sequence that ends at a problem after frames
// (a damaged recording) still exports the frames read before it; `damage` then says why.
ExportResult ExportFrames(FrameSequence& frames, std::int32_t periodMs, const std::filesystem::path& target,
                          const ExportOptions& options, const ExportProgress& progress);
ExportResult ExportFrames(std::span<const ByteView> frames, std::int32_t periodMs, const std::filesystem::path& target,
                          const ExportOptions& options, const ExportProgress& progress);

// Reads `source` (a .vx file) as a stream, about one frame in memory at a time, and exports
// it. Nothing is unpacked to disk, so `workFolder` is not used; the callers still pass one. A
// recording that cannot be read fails with the reader's reason and the path.
ExportResult ExportRecording(const std::filesystem::path& source, const std::filesystem::path& target,
                             const std::filesystem::path& workFolder, const ExportOptions& options,
                             const ExportProgress& progress);

// The message the user reads at the end: the size on success, the reason and the path otherwise.
std::wstring ExportMessage(const ExportResult& result, const std::filesystem::path& target);

}  // namespace glimwell
