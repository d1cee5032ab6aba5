// The export path: frames to rebuilt pictures to the chosen writer.
#include "export/recording_exporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <limits>
#include <memory>
#include <thread>

#include "export/gif_writer.h"
#include "export/h264_encoder.h"
#include "export/mp4_writer.h"
#include "export/output_file.h"
#include "export/picture_pipeline.h"
#include "export/picture_rebuilder.h"
#include "export/recording_sound_feed.h"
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

// While the index pass runs on its worker, the progress is asked this often whether to go on.
constexpr std::chrono::milliseconds kIndexPassPoll{20};

ExportResult CancelledResult() {
    ExportResult cancelled;
    cancelled.outcome = ExportOutcome::Cancelled;
    return cancelled;
}

// What the first pass learns: the picture's measure, the number of frames (the MP4 muxer
// reserves its index for that many) and how the frames ended.
struct FirstPass {
    PictureMeasure measure;
    std::optional<RecordedScreen> screen;  // the recorded screen, when the settings give it
    std::size_t total = 0;
    ArchiveStatus status;
};

// The first pass over frames held by any sequence.
std::optional<FirstPass> MeasureSequence(FrameSequence& frames, const ExportProgress& progress) {
    FirstPass pass;
    frames.Restart();
    while (const std::optional<ByteView> frame = frames.Next()) {
        pass.measure.Add(*frame);
        ++pass.total;
        if (pass.total % kCountingReportFrames == 0 && progress && !progress(0, 0)) return std::nullopt;
    }
    pass.status = frames.Status();
    return pass;
}

// The first pass over a recording: the index pass, which reads every frame once (an oversized
// one too, which the second pass then skips through the index), runs on a worker while this
// thread asks the progress whether to go on, so a cancel ends it within milliseconds whatever
// the file holds.
std::optional<FirstPass> IndexRecording(const std::shared_ptr<const RecordingArchive>& archive, FrameIndex& index,
                                        const ExportProgress& progress) {
    FirstPass pass;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        BuildFrameIndex(archive, index, cancel, kAccessPointSpacing,
                        [&](ByteView bytes, std::uint64_t) { pass.measure.Add(bytes); }, kMaxExportFrameBytes);
        done = true;
    });
    while (!done) {
        if (progress && !progress(0, 0)) cancel = true;
        if (cancel) break;
        std::this_thread::sleep_for(kIndexPassPoll);
    }
    worker.join();
    if (cancel) return std::nullopt;
    pass.total = static_cast<std::size_t>(index.FramesCounted());
    pass.status = index.Status();
    return pass;
}

// The recording's sound, for the second pass: the feed, or why the recording's sound could not
// be read at all.
struct ExportSound {
    std::unique_ptr<RecordingSoundFeed> feed;
    // A recording's only Opus track, for a whole WebM: its packets go in as they are.
    std::unique_ptr<OpusTrackPackets> packets;
    std::wstring problem;
};

// The second pass over the frames: rebuilds and writes them. `source` names the recording in
// the reason when it gives no frame at all.
ExportResult ExportSequence(FrameSequence& frames, const FirstPass& first, std::int32_t periodMs,
                            const fs::path& target, const ExportOptions& options, const ExportProgress& progress,
                            const fs::path* source, ExportSound* sound = nullptr) {
    const auto format = ExportFormatOf(target);
    if (!format) return Refused(L"不支持的导出格式，请选择 .mp4、.webm 或 .gif 文件");
    const PictureMeasure& measure = first.measure;
    std::size_t total = first.total;
    const ArchiveStatus& firstPass = first.status;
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
    // The player's rule: the recorded screen where the recording gives it, otherwise the extent
    // the admitted records reach.
    const PictureSize measured = measure.Size();
    if (measured.width <= 0 || measured.height <= 0) return Refused(L"录像中没有可以解码的画面");
    const PictureSize size = DrawingPictureSize(first.screen, measured);
    // Refused before anything of that size is allocated.
    if (std::wstring tooLarge = ExportSizeRefusal(size.width, size.height); !tooLarge.empty())
        return Refused(std::move(tooLarge));
    if (*format == ExportFormat::WebM) {
        std::wstring tooLarge = ExportSizeRefusal(size.width, size.height, kMaxWebmPixels);
        if (!tooLarge.empty()) return Refused(tooLarge + L"；可以导出为 MP4 或 GIF");
    }
    if (*format == ExportFormat::Mp4) {
        std::wstring tooLarge = H264SizeRefusal(size.width, size.height);
        if (!tooLarge.empty()) return Refused(std::move(tooLarge));
    }

    // The sound starts with the first picture written: a range's first frame's time.
    RecordingSoundFeed* feed = sound && *format != ExportFormat::Gif ? sound->feed.get() : nullptr;
    if (feed) feed->StartAtFrame(static_cast<std::int64_t>(skip), periodMs);

    OutputFile file(options.moves ? *options.moves : SystemFileMoves());
    if (!file.Open(target)) return Refused(L"无法创建文件：" + ReasonText(file.Error()));
    std::unique_ptr<PictureWriter> writer;
    Mp4Writer* mp4 = nullptr;
    WebmWriter* webm = nullptr;
    if (*format == ExportFormat::Mp4) {
        writer = std::make_unique<Mp4Writer>(file, periodMs, total, feed);
        mp4 = static_cast<Mp4Writer*>(writer.get());
    } else if (*format == ExportFormat::WebM) {
        // A range starts inside the track, where a stored packet's start cannot be cut off in
        // WebM: the mix is encoded again for it, as it is for two tracks or an old recording's Music.
        OpusTrackPackets* packets = sound && skip == 0 ? sound->packets.get() : nullptr;
        writer = std::make_unique<WebmWriter>(file, periodMs, options.lossless ? WebmQuality::Lossless : WebmQuality::Small,
                                              feed, packets);
        webm = static_cast<WebmWriter*>(writer.get());
    } else {
        writer = std::make_unique<GifWriter>(file, periodMs);
    }

    ExportResult result;
    result.width = size.width;
    result.height = size.height;
    try {
        bool ok = writer->Begin(size.width, size.height);
        // Rebuilding runs on a worker, a few pictures ahead of the encoder, reading the frames
        // again from the first. At most the counted frames are written, so that the MP4's
        // reserved index holds them even if the file changed between the passes. Its pictures
        // are allocated only once the encoder has taken the size.
        frames.Restart();
        std::optional<PicturePipeline> pictures;
        if (ok) pictures.emplace(frames, size.width, size.height, skip);
        for (std::size_t i = 0; ok && i < total; ++i) {
            const std::optional<PicturePipeline::Picture> picture = pictures->Next();
            if (!picture) break;  // fewer frames than counted: what was read is written
            ok = writer->AddPicture(picture->image, picture->changed);
            if (ok && progress && !progress(i + 1, total)) {
                frames.CancelReads();  // the worker may be reading ahead: it stops at once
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
        // A sound that could not be read, or only in part, never costs the pictures: the file is
        // finished and the user is told why its sound is missing or ends early.
        if (*format != ExportFormat::Gif && sound) {
            if (mp4) result.soundProblem = mp4->SoundProblem();
            if (webm) result.soundProblem = webm->SoundProblem();
            if (result.soundProblem.empty() && feed) result.soundProblem = feed->Problem();
            if (result.soundProblem.empty()) result.soundProblem = sound->problem;
        }
        writer.reset();
        // The target is replaced only now, by a complete file that is on the disk.
        ok = ok && file.Commit();
        if (!ok && !file.KeptPath().empty()) {
            // Everything was written; only the rename over the target failed.
            result.keptAs = file.KeptPath();
            std::error_code ec;
            result.bytes = fs::file_size(result.keptAs, ec);
            result.reason = L"无法替换目标文件：" + ReasonText(file.Error());
            return result;
        }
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
    if (!ExportFormatOf(target)) return Refused(L"不支持的导出格式，请选择 .mp4、.webm 或 .gif 文件");
    if (periodMs <= 0) return Refused(L"录像没有有效的帧周期");
    try {
        const std::optional<FirstPass> first = MeasureSequence(frames, progress);
        if (!first) return CancelledResult();
        return ExportSequence(frames, *first, periodMs, target, options, progress, nullptr);
    } catch (const std::bad_alloc&) {
        return Refused(L"内存不足");
    }
}

ExportResult ExportFrames(std::span<const ByteView> frames, std::int32_t periodMs, const fs::path& target,
                          const ExportOptions& options, const ExportProgress& progress) {
    SpanFrames sequence(frames);
    return ExportFrames(sequence, periodMs, target, options, progress);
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
        if (period <= 0) return Refused(L"录像没有有效的帧周期");
        const auto index = std::make_shared<FrameIndex>();
        std::optional<FirstPass> first = IndexRecording(archive, *index, progress);
        if (!first) return CancelledResult();
        first->screen = ReadRecordedScreen(archive->Settings());
        ArchiveFrames frames(archive, index);
        ExportSound sound;
        sound.feed = RecordingSoundFeed::Open(archive, &sound.problem);
        if (sound.feed && ExportFormatOf(target) == ExportFormat::WebM) sound.packets = OpusTrackPackets::Open(archive);
        return ExportSequence(frames, *first, period, target, options, progress, &source, &sound);
    } catch (const std::bad_alloc&) {
        return Refused(L"内存不足");
    }
}

std::wstring ExportMessage(const ExportResult& result, const fs::path& target) {
    switch (result.outcome) {
    case ExportOutcome::Done:
        return L"导出完成！\n文件：" + target.wstring() + L"\n大小：" + std::to_wstring(result.bytes) + L" 字节" +
               (result.damage.empty() ? L"" : L"\n录像已损坏，只导出了可以读取的画面：" + result.damage) +
               (result.soundProblem.empty() ? L"" : L"\n录像的声音未能完整导出：" + result.soundProblem);
    case ExportOutcome::Cancelled:
        return L"导出已取消。";
    case ExportOutcome::Failed:
        if (!result.keptAs.empty())
            return L"导出的视频已保存为“" + result.keptAs.wstring() + L"”，但没能改名为“" + target.wstring() +
                   L"”：" + result.reason;
        break;
    }
    return L"导出失败：" + result.reason + L"\n文件：" + target.wstring();
}

}  // namespace glimwell
