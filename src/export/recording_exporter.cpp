// The export path: frames to rebuilt pictures to the chosen writer.
#include "export/recording_exporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <memory>

#include "export/gif_writer.h"
#include "export/h264_encoder.h"
#include "export/mp4_writer.h"
#include "export/output_file.h"
#include "export/picture_pipeline.h"
#include "export/picture_rebuilder.h"
#include "export/webm_writer.h"
#include "platform/failure.h"
#include "play/recording_loader.h"

namespace glimwell {

namespace fs = std::filesystem;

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

}  // namespace

std::optional<ExportFormat> ExportFormatOf(const fs::path& target) {
    std::wstring extension = target.extension().wstring();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    if (extension == L".mp4") return ExportFormat::Mp4;
    if (extension == L".webm") return ExportFormat::WebM;
    if (extension == L".gif") return ExportFormat::Gif;
    return std::nullopt;
}

ExportResult ExportFrames(std::span<const ByteView> frames, std::int32_t periodMs, const fs::path& target,
                          const ExportOptions& options, const ExportProgress& progress) {
    const auto format = ExportFormatOf(target);
    if (!format) return Refused(L"不支持的导出格式，请选择 .mp4、.webm 或 .gif 文件");
    if (periodMs <= 0) return Refused(L"录像没有有效的帧周期");
    if (frames.empty()) return Refused(L"录像中没有画面");
    const PictureSize size = MeasureRecording(frames);
    if (size.width <= 0 || size.height <= 0) return Refused(L"录像中没有可以解码的画面");
    if (*format == ExportFormat::Mp4) {
        std::wstring tooLarge = H264SizeRefusal(size.width, size.height);
        if (!tooLarge.empty()) return Refused(std::move(tooLarge));
    }

    OutputFile file;
    if (!file.Open(target)) return Refused(L"无法创建文件：" + ReasonText(file.Error()));
    std::unique_ptr<PictureWriter> writer;
    if (*format == ExportFormat::Mp4)
        writer = std::make_unique<Mp4Writer>(file, periodMs, frames.size());
    else if (*format == ExportFormat::WebM)
        writer = std::make_unique<WebmWriter>(file, periodMs, options.lossless ? WebmQuality::Lossless : WebmQuality::Small);
    else
        writer = std::make_unique<GifWriter>(file, periodMs);

    ExportResult result;
    try {
        bool ok = writer->Begin(size.width, size.height);
        // Rebuilding runs on a worker, a few pictures ahead of the encoder.
        PicturePipeline pictures(frames, size.width, size.height);
        for (std::size_t i = 0; ok && i < frames.size(); ++i) {
            const PicturePipeline::Picture picture = pictures.Next();
            ok = writer->AddPicture(*picture.image, picture.covered);
            if (ok && progress && !progress(i + 1, frames.size())) {
                writer.reset();
                file.Discard();
                result.outcome = ExportOutcome::Cancelled;
                return result;
            }
            result.frames = i + 1;
        }
        ok = ok && writer->Finish();
        const std::wstring writerReason = writer->Reason();
        writer.reset();
        // The target is replaced only now, by a complete file that is on the disk.
        ok = ok && file.Commit();
        if (!ok) result.reason = FileReason(file, writerReason, L"写入文件失败：");
        if (ok) {
            result.outcome = ExportOutcome::Done;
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

ExportResult ExportRecording(const fs::path& source, const fs::path& target, const fs::path& workFolder,
                             const ExportOptions& options, const ExportProgress& progress) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return Refused(L"找不到录像文件");
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec))
        return Refused(L"导出文件不能覆盖录像文件本身");
    if (!ExportFormatOf(target)) return Refused(L"不支持的导出格式，请选择 .mp4、.webm 或 .gif 文件");
    // The recording is read through the archive reader into memory; nothing is unpacked into
    // `workFolder` any more. A recording that cannot be read fails with the reader's reason.
    (void)workFolder;
    PlaybackState state;
    const ArchiveStatus loaded = LoadRecording(state, source, 0, 0);
    if (loaded && state.frames.Empty())
        return Refused(L"无法读取录像文件“" + source.wstring() + L"”：" + ArchiveProblemText(loaded));
    return ExportFrames(state.frames.Pending(), state.framePeriod, target, options, progress);
}

std::wstring ExportMessage(const ExportResult& result, const fs::path& target) {
    switch (result.outcome) {
    case ExportOutcome::Done:
        return L"导出完成！\n文件：" + target.wstring() + L"\n大小：" + std::to_wstring(result.bytes) + L" 字节";
    case ExportOutcome::Cancelled:
        return L"导出已取消。";
    case ExportOutcome::Failed:
        break;
    }
    return L"导出失败：" + result.reason + L"\n文件：" + target.wstring();
}

}  // namespace glimwell
