// The steps of a recording's files. Where the system fails, the recording is kept: frames that
// cannot be written stay buffered until the user retries or gives up, and the temporary folder
// with frames and INI stays until a complete archive exists.
#include "record/recording_file_writer_win.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/failure.h"
#include "platform/win_handles.h"
#include "platform/zip_file_io.h"
#include "record/background_pack_win.h"
#include "record/folder_rules.h"
#include "record/frames_file.h"
#include "record/progress_window_win.h"
#include "format/recording_file.h"
#include "record/recording_folders_win.h"
#include "record/size_text.h"
#include "record/sound_recorder_win.h"
#include "record/unfinished_recordings.h"
#include "util/screen_snapshot_win.h"

namespace glimwell {

namespace {

namespace fs = std::filesystem;

constexpr DWORD kWriteStep = 64u << 20;  // WriteFile takes at most a DWORD of bytes per call
// The bar: 10 after the frames, 20 after the INI entry, then the packed bytes up to 100.
constexpr int kPackStart = 20;
constexpr int kPackSpan = 80;

std::error_code SystemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

// Creates (or cuts to zero) the file and writes all bytes.
std::error_code WriteWholeFile(const std::wstring& path, ByteView bytes) {
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return SystemError(GetLastError());
    while (!bytes.empty()) {
        const DWORD step = bytes.size() < kWriteStep ? static_cast<DWORD>(bytes.size()) : kWriteStep;
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data(), step, &written, nullptr)) return SystemError(GetLastError());
        if (written == 0) return SystemError(ERROR_WRITE_FAULT);
        bytes = bytes.subspan(written);
    }
    if (!CloseHandle(file.Detach())) return SystemError(GetLastError());
    return {};
}

std::error_code WriteConfig(RecordingFileHost& host, const std::wstring& folder) {
    const Bytes config = BuildRecordingConfig(FramePeriodMs(host.FrameRate()), host.OverlayXText(),
                                              host.OverlayYText(), host.OverlayText());
    return WriteWholeFile(folder + kConfigEntryFile, config);
}

std::wstring WithoutTrailingSlashes(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Moves a temporary folder aside to "<folder>(未打包)" (or "(未打包2)", ...): no temporary folder of
// a new recording ends in ")", so a later recording under the same file name cannot cut the kept
// frames to zero. Where the move fails (a file in it held open), the folder stays where it is.
std::wstring SetAside(const std::wstring& tempFolder) {
    const std::wstring base = WithoutTrailingSlashes(tempFolder);
    for (int n = 1; n <= 100; ++n) {
        const std::wstring target = base + L"(未打包" + (n > 1 ? std::to_wstring(n) : L"") + L")";
        if (MoveFileW(base.c_str(), target.c_str())) return target + L"\\";
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    return tempFolder;
}

// Gives a file's space back in steps of this many bytes before it is deleted: small enough that
// no step holds up the windows for long.
constexpr std::int64_t kReleaseStep = 2ll << 20;

// Cuts a file down to nothing in steps. Freeing the space of a file of many GB takes seconds,
// and that time can fall outside this thread: under Wine one server process cuts and deletes
// files for all threads, and every window of the program waits while it does. So the file's
// pages are first written out here (a step that meets pages still on their way to the disk waits
// for them, for up to a second under Wine), then cut in small steps, resting between them as long
// as they took, so that the other threads' calls are served in between. The deletion that follows
// has nothing left to free.
void ReleaseSpaceInSteps(const fs::path& file) {
    ScopedFile handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!handle || !GetFileSizeEx(handle.Get(), &size)) return;
    FlushFileBuffers(handle.Get());
    using Clock = std::chrono::steady_clock;
    Clock::duration owedRest{};
    for (std::int64_t left = size.QuadPart; left > 0;) {
        left = left > kReleaseStep ? left - kReleaseStep : 0;
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = left;
        const Clock::time_point stepStart = Clock::now();
        if (!SetFileInformationByHandle(handle.Get(), FileEndOfFileInfo, &end, sizeof end)) return;
        owedRest += Clock::now() - stepStart;
        // Sleep rounds up to the system's timer period: what it rested beyond the debt is credit.
        if (owedRest >= std::chrono::milliseconds(1)) {
            const Clock::time_point restStart = Clock::now();
            Sleep(1);
            owedRest -= Clock::now() - restStart;
        }
    }
}

// Deleting a large frames file takes seconds on some file systems: the windows answer meanwhile.
void RemoveFolder(const std::wstring& folder) {
    RunInBackground([&] {
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->file_size(ec) > static_cast<std::uintmax_t>(kReleaseStep))
                ReleaseSpaceInSteps(it->path());
        fs::remove_all(fs::path(folder), ec);
    });
}

// Packs `folder` into `archive` with the progress window moving by bytes, and tells the user
// the size or, when packing failed, why and where the frames are kept. True when the archive is complete.
bool PackAndReport(RecordingFileHost& host, ProgressWindow& progress, std::wstring& folder,
                   const std::wstring& archive, bool quiet) {
    progress.SetHint(L"正在保存为文件...");
    Failure failure =
        PackFolderInBackground(fs::path(folder), fs::path(archive), [&](std::uint64_t done, std::uint64_t total) {
            if (total > 0) progress.SetProgress(kPackStart + static_cast<int>(done * kPackSpan / total));
        });
    std::uintmax_t size = 0;
    if (!failure) size = fs::file_size(fs::path(archive), failure.code);
    if (!failure) {
        progress.SetProgress(kPackStart + kPackSpan);
        if (!quiet) host.ShowMessage(CompletionText(size), L"生成完毕", MB_OK | MB_ICONINFORMATION);
        return true;
    }
    // The message names the archive, whichever file of the folder the packer stopped at.
    failure.path = fs::path(archive);
    folder = SetAside(folder);
    if (!quiet)
        host.ShowMessage(FailureText(failure, L"无法生成录制文件") + L"\r\n\r\n录制的数据已保留在文件夹“" + folder +
                             L"”中，下次启动时可以恢复。",
                         L"生成失败", MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

std::wstring CompletionText(std::uint64_t archiveBytes) {
    return L"生成完毕,大小:" + FormatKilobytes(archiveBytes) + L"Kb";
}

RecordingFileWriter::RecordingFileWriter(RecordingFileHost& host) : host_(host) {}

RecordingFileWriter::~RecordingFileWriter() = default;

bool RecordingFileWriter::Begin() {
    spool_.reset();
    cancelled_ = discard_ = quiet_ = false;
    cacheFolder_ = host_.CacheFolderText();
    fileName_ = host_.FileNameText();
    tempFolder_ = TempFolderText(cacheFolder_, fileName_);
    const std::wstring framesPath = tempFolder_ + kFramesEntryFile;
    while (true) {
        EnsureFolder(cacheFolder_);
        // Frames of an earlier recording that never became an archive belong to the user.
        const DWORD existing = GetFileAttributesW(framesPath.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY)) SetAside(tempFolder_);
        Failure failure;
        std::wstring what;
        auto frames = std::make_unique<FramesFile>(fs::path(framesPath));
        const DWORD folderError = CreateDirectoryW(tempFolder_.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
        const DWORD folderAttributes = GetFileAttributesW(tempFolder_.c_str());
        if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // Also a file of that name counts: "already exists" is then the reason.
            failure = SystemFailure(static_cast<int>(folderError != ERROR_SUCCESS ? folderError : ERROR_DIRECTORY),
                                    fs::path(tempFolder_));
            what = L"无法创建文件夹";
        } else if (const std::error_code ec = WriteConfig(host_, tempFolder_)) {
            failure = {ec, fs::path(tempFolder_ + kConfigEntryFile)};
            what = L"无法写入配置文件";
        } else if (const std::error_code created = frames->Create()) {
            failure = {created, fs::path(framesPath)};
            what = L"无法创建录制数据文件";
        } else {
            std::unique_ptr<SpoolTarget> target = std::move(frames);
            if (wrapTarget_) target = wrapTarget_(std::move(target));
            spool_ = std::make_unique<FrameSpool>(std::move(target));
            RecordingFileHost* host = &host_;
            spool_->SetFailureNotice([host] { host->NotifyWriteFailure(); });
            return true;
        }
        const std::wstring text =
            FailureText(failure, what) + L"\r\n\r\n修正后请点击“重试”；点击“取消”将不开始录制。";
        if (host_.ShowMessage(text, L"无法开始录制", MB_RETRYCANCEL | MB_ICONERROR) != MessageResult::Retry)
            return false;
    }
}

void RecordingFileWriter::AppendFrame(Bytes frame) {
    if (spool_) spool_->AppendFrame(std::move(frame));
}

bool RecordingFileWriter::AskAboutWriteFailure() {
    if (!spool_ || cancelled_) return !cancelled_;
    std::error_code error = spool_->Failure();
    while (error) {
        const std::wstring text = FailureText({error, fs::path(tempFolder_)}, L"录制数据无法写入文件夹") +
                                  L"\r\n\r\n录制已暂停。释放磁盘空间或修正文件夹后请点击“重试”继续录制；"
                                  L"点击“取消”将停止录制并保存已写入的部分。";
        if (host_.ShowMessage(text, L"写入录制数据失败", MB_RETRYCANCEL | MB_ICONERROR) != MessageResult::Retry) {
            cancelled_ = true;
            return false;
        }
        error = spool_->Flush();
    }
    return true;
}

// Writes what is buffered and closes the frames file; after a cancel, or when the user gives up
// at stop, drops the buffer and cuts the file after its last complete frame.
std::error_code RecordingFileWriter::FinishFrames(const std::wstring& framesPath) {
    if (!spool_) return {};
    // The spool writes what it still holds; the windows answer meanwhile.
    auto finishSpool = [this] {
        std::error_code result;
        RunInBackground([&] { result = spool_->Finish(); });
        return result;
    };
    std::error_code error = cancelled_ || discard_ ? std::error_code{} : finishSpool();
    while (error && !quiet_) {
        const std::wstring text = FailureText({error, fs::path(tempFolder_)}, L"录制数据无法写入文件夹") +
                                  L"\r\n\r\n释放磁盘空间或修正文件夹后请点击“重试”；点击“取消”将只保存已写入的部分。";
        if (host_.ShowMessage(text, L"写入录制数据失败", MB_RETRYCANCEL | MB_ICONERROR) != MessageResult::Retry) {
            cancelled_ = true;
            break;
        }
        error = finishSpool();
    }
    if (cancelled_ || error) {
        spool_->Discard();
        std::uint64_t kept = 0;
        CutAfterLastDelimiter(fs::path(framesPath), kept);
    } else if (discard_) {
        spool_->Discard();
    }
    spool_.reset();
    return error;
}

void RecordingFileWriter::Finish(SoundRecorder* sound, const std::function<void()>& teardownCapturer) {
    if (busy_) return;
    busy_ = true;
    struct BusyDone {
        bool& flag;
        ~BusyDone() { flag = false; }
    } done{busy_};

    ProgressWindow progress;
    progress.Open(host_.OwnerWindow());
    if (teardownCapturer) teardownCapturer();
    if (!quiet_) {
        // Grabbing and encoding the whole screen takes a good part of a second under load.
        Bytes snapshot;
        RunInBackground([&] { snapshot = TakeScreenSnapshot(); });
        host_.ShowPreview(std::move(snapshot));
    }

    // Settings stay locked while recording, so these are the texts that Begin read.
    if (tempFolder_.empty()) {
        cacheFolder_ = host_.CacheFolderText();
        fileName_ = host_.FileNameText();
        tempFolder_ = TempFolderText(cacheFolder_, fileName_);
    }
    const std::wstring saveFolder = host_.SaveFolderText();
    EnsureFolder(cacheFolder_);
    EnsureFolder(saveFolder);
    CreateDirectoryW(tempFolder_.c_str(), nullptr);

    progress.SetHint(L"正在生成录制文件...");
    const std::wstring framesPath = tempFolder_ + kFramesEntryFile;
    FinishFrames(framesPath);
    // Every archive has a frames entry, an empty one for a recording without a tick.
    if (GetFileAttributesW(framesPath.c_str()) == INVALID_FILE_ATTRIBUTES) WriteWholeFile(framesPath, {});
    const bool soundRecorded = sound && sound->IsInputOpen();
    if (soundRecorded) sound->StopInput();
    if (discard_) {
        RemoveFolder(tempFolder_);
    } else {
        progress.SetProgress(10);
        progress.SetHint(L"正在写出配置文件...");
        WriteConfig(host_, tempFolder_);
        progress.SetProgress(kPackStart);
        // Without its sound the recording is still worth keeping: the archive is made anyway.
        if (soundRecorded)
            if (const Failure failure = sound->SaveWave(fs::path(tempFolder_ + kMusicEntryFile), true))
                if (!quiet_)
                    host_.ShowMessage(FailureText(failure, L"无法写入声音文件") + L"\r\n\r\n录制文件将不含声音。", L"写入声音失败",
                                      MB_OK | MB_ICONWARNING);

        std::wstring folder = tempFolder_;
        if (PackAndReport(host_, progress, folder, ArchivePathText(saveFolder, fileName_), quiet_)) RemoveFolder(folder);
    }
    host_.SetFileNameText(ProposeFileName(saveFolder));
    tempFolder_.clear();
    progress.Close();
}

void OfferRecovery(RecordingFileHost& host) {
    const std::wstring cacheFolder = host.CacheFolderText();
    for (const fs::path& found : FindUnfinishedRecordings(fs::path(WithoutTrailingSlashes(cacheFolder)))) {
        std::wstring folder = found.wstring() + L"\\";
        const std::wstring text = L"在文件夹“" + found.wstring() +
                                  L"”中发现一段没有保存完的录制。\r\n\r\n是否恢复并保存为录制文件？"
                                  L"选择“否”将保留该文件夹，不做任何改动。";
        if (host.ShowMessage(text, L"恢复录制", MB_YESNO | MB_ICONQUESTION) != MessageResult::Yes) continue;

        ProgressWindow progress;
        progress.Open(host.OwnerWindow());
        progress.SetHint(L"正在生成录制文件...");
        std::uint64_t kept = 0;
        CutAfterLastDelimiter(fs::path(folder + kFramesEntryFile), kept);
        // The INI entry is written at start; a folder without one gets the current settings.
        if (GetFileAttributesW((folder + kConfigEntryFile).c_str()) == INVALID_FILE_ATTRIBUTES)
            WriteConfig(host, folder);
        progress.SetProgress(kPackStart);
        const std::wstring saveFolder = host.SaveFolderText();
        EnsureFolder(saveFolder);
        const std::wstring name = ProposeFileName(saveFolder);
        // A failed pack leaves the folder where it is: it is offered again at the next start.
        const std::wstring archive = ArchivePathText(saveFolder, name);
        Failure failure = PackFolderInBackground(fs::path(folder), fs::path(archive),
                                                 [&](std::uint64_t done, std::uint64_t total) {
                                                     if (total > 0)
                                                         progress.SetProgress(kPackStart + static_cast<int>(done * kPackSpan / total));
                                                 });
        std::uintmax_t size = 0;
        if (!failure) size = fs::file_size(fs::path(archive), failure.code);
        if (!failure) {
            RemoveFolder(folder);
            host.ShowMessage(CompletionText(size), L"生成完毕", MB_OK | MB_ICONINFORMATION);
        } else {
            failure.path = fs::path(archive);
            host.ShowMessage(FailureText(failure, L"无法生成录制文件") + L"\r\n\r\n录制的数据仍保留在文件夹“" + folder + L"”中。",
                             L"生成失败", MB_OK | MB_ICONERROR);
        }
        progress.Close();
        host.SetFileNameText(ProposeFileName(saveFolder));
    }
}

}  // namespace glimwell
