// The export path: frames to rebuilt pictures to the chosen writer.
#include "export/recording_exporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <limits>
#include <memory>

#include "export/gif_writer.h"
#include "export/h264_encoder.h"
#include "export/mp4_writer.h"
#include "export/output_file.h"
#include "export/picture_pipeline.h"
#include "export/picture_rebuilder.h"
#include "export/webm_writer.h"
#include "format/playback_settings.h"
#include "format/recording_archive.h"
#include "platform/failure.h"

namespace glimwell {

namespace fs = std::filesystem;

std::optional<ExportFormat> ExportFormatOf(const fs::path& target) {
    std::wstring extension = target.extension().wstring();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    if (extension == L".mp4") return ExportFormat::Mp4;
    if (extension == L".webm") return ExportFormat::WebM;
    if (extension == L".gif") return ExportFormat::Gif;
    return std::nullopt;
}

namespace {

ExportResult Refused(std::wstring reason) {
    ExportResult result;
    result.reason = std::move(reason);
    return result;
}

std::wstring FileReason(const OutputFile& file, const std::wstring& writerReason, const wchar_t* what) {
    if (file.Failed()) return std::wstring(what) + ReasonText(file.Error());
    return writerReason;
}

std::wstring UnreadableText(const fs::path& source, const ArchiveStatus& status) {
    return L"无法读取录像文件“" + source.wstring() + L"”：" + ArchiveProblemText(status);
}

// The first pass reports (0, 0) this often, so that a long recording can be cancelled while it
// is counted.
constexpr std::size_t kCountingReportFrames = 32;

// Both passes over the frames: the first measures the picture and counts the frames (the MP4
// muxer reserves its index for that many), the second rebuilds and writes them. `source`
// names the recording in the reason when it gives no frame at all.
ExportResult ExportSequence(FrameSequence& frames, std::int32_t periodMs, const fs::path& target,
                            const ExportOptions& options, const ExportProgress& progress, const fs::path* source) {
    const auto format = ExportFormatOf(target);
    if (!format) return Refused(L"不支持的导出格式，请选择 .mp4、.webm 或 .gif 文件");
    if (periodMs <= 0) return Refused(L"录像没有有效的帧周期");

    PictureMeasure measure;
    std::size_t total = 0;
    ArchiveStatus firstPass;
    try {
        frames.Restart();
        while (const std::optional<ByteView> frame = frames.Next()) {
            measure.Add(*frame);
            ++total;
            if (total % kCountingReportFrames == 0 && progress && !progress(0, 0)) {
                ExportResult cancelled;
                cancelled.outcome = ExportOutcome::Cancelled;
                return cancelled;
            }
        }
        firstPass = frames.Status();
    } catch (const std::bad_alloc&) {
        return Refused(L"内存不足");
    }
    if (total == 0) {
        // A recording whose frames cannot be read says why, not that it holds no picture.
        if (firstPass) return Refused(source ? UnreadableText(*source, firstPass) : ArchiveProblemText(firstPass));
        return Refused(L"录像中没有画面");
    }
    // A range is measured against the frames counted: frames before it are rebuilt but not
    // written, frames after it not read again.
    std::size_t skip = 0;
    bool rangeWhole = false;
    if (options.range) {
        const std::optional<FrameSpan> span = FramesOfRange(*options.range, periodMs, static_cast<std::int64_t>(total));
        if (!span)
            return Refused(L"导出范围的开始 " + ClockTimeText(options.range->fromMs) + L" 已在录像结尾之后（录像长 " +
                           ClockTimeText(static_cast<std::int64_t>(total) * periodMs) + L"）");
        // A range that ends before the damage lost nothing to it.
        const auto wanted = FramesOfRange(*options.range, periodMs, std::numeric_limits<std::int64_t>::max());
        if (wanted && wanted->end <= span->end) rangeWhole = true;
        skip = static_cast<std::size_t>(span->first);
        total = static_cast<std::size_t>(span->end - span->first);
    }
    const PictureSize size = measure.Size();

    if (size.width <= 0 || size.height <= 0) return Refused(L"录像中没有可以解码的画面");
    if (*format == ExportFormat::Mp4) {
        std::wstring tooLarge = H264SizeRefusal(size.width, size.height);
        if (!tooLarge.empty()) return Refused(std::move(tooLarge));
    }

    OutputFile file;
    if (!file.Open(target)) return Refused(L"无法创建文件：" + ReasonText(file.Error()));
    std::unique_ptr<PictureWriter> writer;
    if (*format == ExportFormat::Mp4)
        writer = std::make_unique<Mp4Writer>(file, periodMs, total);
    else if (*format == ExportFormat::WebM)
        writer = std::make_unique<WebmWriter>(file, periodMs, options.lossless ? WebmQuality::Lossless : WebmQuality::Small);
    else
        writer = std::make_unique<GifWriter>(file, periodMs);

    ExportResult result;
    try {
        bool ok = writer->Begin(size.width, size.height);
        // Rebuilding runs on a worker, a few pictures ahead of the encoder, reading the frames
        // again from the first. At most the counted frames are written, so that the MP4's
        // reserved index holds them even if the file changed between the passes.
        frames.Restart();
        std::optional<PicturePipeline> pictures;
        pictures.emplace(frames, size.width, size.height, skip);
        for (std::size_t i = 0; ok && i < total; ++i) {
            const std::optional<PicturePipeline::Picture> picture = pictures->Next();
            if (!picture) break;  // fewer frames than counted: what was read is written
            ok = writer->AddPicture(*picture->image, picture->covered);
            if (ok && progress && !progress(i + 1, total)) {
                writer.reset();
                file.Discard();
                result.outcome = ExportOutcome::Cancelled;
                return result;
            }
            result.frames = i + 1;
        }
        pictures.reset();  // the worker stops before the sequence's status is read
        ok = ok && writer->Finish();
        const std::wstring writerReason = writer->Reason();
        writer.reset();
        // The target is replaced only now, by a complete file that is on the disk.
        ok = ok && file.Commit();
        if (!ok) result.reason = FileReason(file, writerReason, L"写入文件失败：");
        if (ok) {
            result.outcome = ExportOutcome::Done;
            // A damaged recording exports the frames before the damage and says why the rest
            // is missing.
            const ArchiveStatus secondPass = frames.Status();
            if (!rangeWhole) {
                if (secondPass) result.damage = ArchiveProblemText(secondPass);
                else if (firstPass) result.damage = ArchiveProblemText(firstPass);
            }
            std::error_code ec;
            result.bytes = fs::file_size(target, ec);
            return result;
        }
    } catch (const std::bad_alloc&) {
        result.reason = L"内存不足";
    }
    writer.reset();
    file.Discard();
    result.outcome = ExportOutcome::Failed;
    if (result.reason.empty()) result.reason = L"写入文件失败";
    return result;
}

}  // namespace

ExportResult ExportFrames(FrameSequence& frames, std::int32_t periodMs, const fs::path& target,
                          const ExportOptions& options, const ExportProgress& progress) {
    return ExportSequence(frames, periodMs, target, options, progress, nullptr);
}

ExportResult ExportFrames(std::span<const ByteView> frames, std::int32_t periodMs, const fs::path& target,
                          const ExportOptions& options, const ExportProgress& progress) {
    SpanFrames sequence(frames);
    return ExportSequence(sequence, periodMs, target, options, progress, nullptr);
}

ExportResult ExportRecording(const fs::path& source, const fs::path& target, const fs::path& workFolder,
                             const ExportOptions& options, const ExportProgress& progress) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return Refused(L"找不到录像文件");
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec))
        return Refused(L"导出文件不能覆盖录像文件本身");
    if (!ExportFormatOf(target)) return Refused(L"不支持的导出格式，请选择 .mp4、.webm 或 .gif 文件");
    // The recording is read as a stream from the file, one frame at a time; nothing is
    // unpacked into `workFolder` any more. A recording that cannot be read fails with the
    // reader's reason.
    (void)workFolder;
    ArchiveStatus status;
    const std::shared_ptr<const RecordingArchive> archive = RecordingArchive::Open(source, status);
    if (!archive) return Refused(UnreadableText(source, status));
    try {
        // Only the frame period is taken from the settings: export draws no overlay, so the
        // screen size that places the overlay by default plays no part.
        const std::int32_t period = ReadFramePeriod(archive->Settings());
        ArchiveFrames frames(archive);
        return ExportSequence(frames, period, target, options, progress, &source);
    } catch (const std::bad_alloc&) {
        return Refused(L"内存不足");
    }
}

std::wstring ExportMessage(const ExportResult& result, const fs::path& target) {
    switch (result.outcome) {
    case ExportOutcome::Done:
        return L"导出完成！\n文件：" + target.wstring() + L"\n大小：" + std::to_wstring(result.bytes) + L" 字节" +
               (result.damage.empty() ? L"" : L"\n录像已损坏，只导出了可以读取的画面：" + result.damage);
    case ExportOutcome::Cancelled:
        return L"导出已取消。";
    case ExportOutcome::Failed:
        break;
    }
    return L"导出失败：" + result.reason + L"\n文件：" + target.wstring();
}

}  // namespace glimwell
