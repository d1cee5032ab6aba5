// The steps of a recording's files. Where the system fails, the recording is kept: frames that
// cannot be written stay buffered until the user retries or gives up, and the temporary folder
// with frames and INI stays until a complete archive is on the disk.
#include "record/recording_file_writer_win.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "format/recording_file.h"
#include "platform/failure.h"
#include "ui/wait_pumping_win.h"
#include "platform/win_handles.h"
#include "record/background_pack_win.h"
#include "record/folder_lock_win.h"
#include "record/folder_rules.h"
#include "record/frames_file.h"
#include "record/packing_progress_win.h"
#include "record/recording_folders_win.h"
#include "record/size_text.h"
#include "record/temp_folder_win.h"
#include "record/unfinished_recordings.h"
#include "platform/screen_snapshot_win.h"

namespace glimwell {

namespace fs = std::filesystem;

namespace {

// The bar: 10 after the frames, 20 after the INI entry, then the packed bytes up to 100.
constexpr int kPackStart = 20;
constexpr int kPackSpan = 80;
// Numbered names tried for the archive and its temporary file.
constexpr int kNamesTried = 100;

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring WithoutTrailingSlashes(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

// Creates an empty file where none is.
void CreateEmptyFile(const std::wstring& path) {
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

// How packing ended: `complete` when the archive is whole on the disk, at `placedAt` (its final
// name, or the temporary one when the rename failed with `placeFailure`); otherwise `failure`.
struct RecordingFileWriter::PackResult {
    bool complete = false;
    std::wstring archive;   // the name asked for
    std::wstring placedAt;  // where the archive is
    std::uintmax_t size = 0;
    Failure failure;        // packing failed
    Failure placeFailure;   // packed, but the final rename failed
};

std::wstring CompletionText(std::uint64_t archiveBytes) {
    return L"生成完毕,大小:" + FormatKilobytes(archiveBytes) + L"Kb";
}

RecordingFileWriter::RecordingFileWriter(RecordingFileWindow& window) : window_(window) {}

RecordingFileWriter::~RecordingFileWriter() = default;

std::error_code RecordingFileWriter::WriteConfig(const std::wstring& folder) {
    // The screen the grabber records (every monitor's area), so that export can give the
    // recording its size even where no record reached the lower right corner.
    std::optional<RecordedScreen> screen;
    const int screenWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN), screenHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (screenWidth > 0 && screenHeight > 0) screen = RecordedScreen{screenWidth, screenHeight};
    const Bytes config = BuildRecordingConfig(FramePeriodMs(window_.FrameRate()), window_.OverlayXText(),
                                              window_.OverlayYText(), window_.OverlayText(), soundTracks_, screen);
    // Written beside the old entry and renamed over it: a full disk leaves the old one whole.
    return ReplaceFileContents(fs::path(folder + kConfigEntryFile), config, *moves_);
}

bool RecordingFileWriter::Begin() {
    if (busy_) {
        // Recovery or the last recording's pack still runs: a new recording could take its folder
        // or its archive's name.
        window_.ShowMessage(L"正在生成上一个录制文件，请等它完成后再开始录制。", L"无法开始录制", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    spool_.reset();
    soundTracks_.clear();
    cancelled_ = discard_ = quiet_ = false;
    cacheFolder_ = window_.CacheFolderText();
    saveFolder_ = window_.SaveFolderText();
    fileName_ = window_.FileNameText();
    tempFolder_.clear();
    if (!IsAllowedFileName(fileName_)) {
        window_.ShowMessage(L"文件名“" + fileName_ + L"”不能包含下列字符：\\ / : * ? \" < > |", L"无法开始录制",
                          MB_OK | MB_ICONERROR);
        return false;
    }
    archiveExistedAtBegin_ = IsFile(ArchivePathText(saveFolder_, fileName_));
    while (true) {
        EnsureFolder(cacheFolder_);
        std::wstring what, folder;
        Failure failure = MakeTempFolder(cacheFolder_, fileName_, *moves_, folderLock_, folder, what);
        if (!failure) {
            auto frames = std::make_unique<FramesFile>(fs::path(folder + kFramesEntryFile));
            if (const std::error_code ec = WriteConfig(folder)) {
                failure = {ec, fs::path(folder + kConfigEntryFile)};
                what = L"无法写入配置文件";
            } else if (const std::error_code created = frames->Create()) {
                failure = {created, frames->Path()};
                what = L"无法创建录制数据文件";
            } else {
                tempFolder_ = folder;
                std::unique_ptr<SpoolTarget> target = std::move(frames);
                if (wrapTarget_) target = wrapTarget_(std::move(target));
                spool_ = std::make_unique<FrameSpool>(std::move(target));
                RecordingFileWindow* window = &window_;
                spool_->SetFailureNotice([window] { window->NotifyWriteFailure(); });
                return true;
            }
            frames.reset();
            // What this attempt made goes again, so a retry does not leave numbered folders behind.
            folderLock_.Release();
            RemoveOwnEntries(folder);
        }
        const std::wstring text =
            FailureText(failure, what) + L"\r\n\r\n修正后请点击“重试”；点击“取消”将不开始录制。";
        if (window_.ShowMessage(text, L"无法开始录制", MB_RETRYCANCEL | MB_ICONERROR) != MessageResult::Retry)
            return false;
    }
}

void RecordingFileWriter::AppendFrame(Bytes frame) {
    if (spool_) spool_->AppendFrame(std::move(frame));
}

bool RecordingFileWriter::AskAboutWriteFailure() {
    if (!spool_ || cancelled_ || asking_) return spool_ && !cancelled_;
    asking_ = true;
    struct AskingDone {
        bool& flag;
        ~AskingDone() { flag = false; }
    } done{asking_};
    std::error_code error = spool_->Failure();
    while (error) {
        const std::wstring text = FailureText({error, fs::path(tempFolder_)}, L"录制数据无法写入文件夹") +
                                  L"\r\n\r\n录制已暂停。释放磁盘空间或修正文件夹后请点击“重试”继续录制；"
                                  L"点击“取消”将停止录制并保存已写入的部分。";
        const MessageResult answer = window_.ShowMessage(text, L"写入录制数据失败", MB_RETRYCANCEL | MB_ICONERROR);
        // The recording may have ended while the question was open (the session ended, or the
        // program was told to exit): there is nothing left to retry.
        if (!spool_) return false;
        if (answer != MessageResult::Retry) {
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
        if (window_.ShowMessage(text, L"写入录制数据失败", MB_RETRYCANCEL | MB_ICONERROR) != MessageResult::Retry) {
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

void RecordingFileWriter::Release(const std::wstring& folder, bool alreadyAside) {
    // Giving back a large file's space takes seconds on some file systems: the windows answer meanwhile.
    const FileMoves& moves = *moves_;
    RunInBackground([&] { ReleaseFolder(folder, moves, alreadyAside); });
}

RecordingFileWriter::PackResult RecordingFileWriter::PackAndPlace(ProgressWindow& progress, const std::wstring& folder,
                                                                  const std::wstring& saveFolder,
                                                                  const std::wstring& name, bool replaceExisting) {
    PackResult result;
    result.archive = ArchivePathText(saveFolder, name);
    progress.SetHint(L"正在保存为文件...");
    // The archive is written under a new name beside its place; an earlier file of that temporary
    // name (an archive kept after a rename that failed) is never overwritten.
    std::wstring partial;
    for (int n = 1; n <= kNamesTried; ++n) {
        partial = result.archive + L".partial" + (n > 1 ? std::to_wstring(n) : std::wstring());
        result.failure = PackFolderInBackground(fs::path(folder), OwnEntryFiles(), fs::path(partial),
                                                [&](std::uint64_t done, std::uint64_t total) {
                                                    if (total > 0)
                                                        progress.SetProgress(kPackStart + static_cast<int>(done * kPackSpan / total));
                                                });
        if (!result.failure || !IsAlreadyExists(result.failure.code) || result.failure.path != fs::path(partial)) break;
    }
    if (result.failure) {
        // The message names the archive, whichever file of the folder the packer stopped at.
        result.failure.path = fs::path(result.archive);
        return result;
    }
    result.complete = true;
    result.placedAt = partial;
    std::error_code sizeError;
    result.size = fs::file_size(fs::path(partial), sizeError);
    progress.SetProgress(kPackStart + kPackSpan);
    // An archive that was there when the recording began is replaced, as the settings allow; any
    // other file of that name came meanwhile (another recording, a recovery) and stays: the
    // archive takes the next numbered name.
    for (int n = 1; n <= kNamesTried; ++n) {
        const std::wstring target = ArchivePathText(saveFolder, NumberedName(name, n));
        const std::error_code moved = moves_->Move(fs::path(partial), fs::path(target), replaceExisting && n == 1);
        if (!moved) {
            result.placedAt = target;
            return result;
        }
        if (!IsAlreadyExists(moved)) {
            result.placeFailure = {moved, fs::path(target)};
            return result;
        }
    }
    result.placeFailure = SystemFailure(ERROR_ALREADY_EXISTS, fs::path(result.archive));
    return result;
}

void RecordingFileWriter::ReportPack(const PackResult& result, const std::wstring& keptIn, bool recovery) {
    if (!result.complete) {
        window_.ShowMessage(FailureText(result.failure, L"无法生成录制文件") +
                              (recovery ? L"\r\n\r\n录制的数据仍保留在文件夹“" + keptIn + L"”中。"
                                        : L"\r\n\r\n录制的数据已保留在文件夹“" + keptIn + L"”中，下次启动时可以恢复。"),
                          L"生成失败", MB_OK | MB_ICONERROR);
        return;
    }
    if (result.placeFailure) {
        // Another program holds the old archive open: the new one is complete under its temporary name.
        window_.ShowMessage(FailureText(result.placeFailure, L"无法保存为录制文件") + L"\r\n\r\n新的录制文件已完整保存为“" +
                              result.placedAt + L"”。关闭占用原文件的程序后，可以把它改名为“" + result.archive + L"”。",
                          L"生成完毕", MB_OK | MB_ICONWARNING);
        return;
    }
    std::wstring text = CompletionText(result.size);
    if (result.placedAt != result.archive) text += L"\r\n文件：" + result.placedAt;
    window_.ShowMessage(text, L"生成完毕", MB_OK | MB_ICONINFORMATION);
}

void RecordingFileWriter::SetSoundTracks(std::vector<SoundTrack> tracks) {
    soundTracks_ = std::move(tracks);
    if (!tempFolder_.empty() && !soundTracks_.empty()) WriteConfig(tempFolder_);
}

void RecordingFileWriter::TellSoundFailure(const std::wstring& text) {
    if (quiet_) return;
    window_.ShowMessage(text + L"\r\n\r\n录制继续，不含此声音。", L"无法录制声音", MB_OK | MB_ICONWARNING);
}

void RecordingFileWriter::TellSoundWriteFailure(const Failure& failure) {
    if (quiet_) return;
    window_.ShowMessage(FailureText(failure, L"声音无法全部写入文件") + L"\r\n\r\n录制文件将保留已写入的声音。", L"写入声音失败",
                        MB_OK | MB_ICONWARNING);
}

void RecordingFileWriter::Finish(const std::function<void()>& teardownCapturer) {
    if (busy_) return;
    busy_ = true;
    struct BusyDone {
        bool& flag;
        ~BusyDone() { flag = false; }
    } done{busy_};

    ProgressWindow progress(kPackingProgressLook);
    progress.Open(window_.OwnerWindow());
    if (teardownCapturer) teardownCapturer();
    if (!quiet_) {
        // Grabbing and encoding the whole screen takes a good part of a second under load.
        Bytes snapshot;
        RunInBackground([&] { snapshot = TakeScreenSnapshot(); });
        window_.ShowPreview(std::move(snapshot));
    }

    // Settings stay locked from Begin until the file is written, so these are the texts that
    // Begin read. Without a Begin, the folder is made now by the same rules.
    if (tempFolder_.empty()) {
        cacheFolder_ = window_.CacheFolderText();
        saveFolder_ = window_.SaveFolderText();
        fileName_ = window_.FileNameText();
        archiveExistedAtBegin_ = IsFile(ArchivePathText(saveFolder_, fileName_));
        std::wstring what;
        EnsureFolder(cacheFolder_);
        if (!IsAllowedFileName(fileName_) ||
            MakeTempFolder(cacheFolder_, fileName_, *moves_, folderLock_, tempFolder_, what)) {
            window_.SetFileNameText(ProposeFileName(saveFolder_));
            tempFolder_.clear();
            progress.Close();
            return;
        }
    }
    const std::wstring saveFolder = saveFolder_;
    EnsureFolder(cacheFolder_);
    EnsureFolder(saveFolder);
    CreateDirectoryW(tempFolder_.c_str(), nullptr);

    progress.SetHint(L"正在生成录制文件...");
    const std::wstring framesPath = tempFolder_ + kFramesEntryFile;
    FinishFrames(framesPath);
    // Every archive has a frames entry, an empty one for a recording without a tick.
    if (GetFileAttributesW(framesPath.c_str()) == INVALID_FILE_ATTRIBUTES) CreateEmptyFile(framesPath);
    if (discard_) {
        folderLock_.Release();  // the folder is renamed next, which a file held open in it prevents
        Release(tempFolder_);
    } else {
        progress.SetProgress(10);
        progress.SetHint(L"正在写出配置文件...");
        // A failure keeps the entry that Begin wrote, with the same settings.
        WriteConfig(tempFolder_);
        progress.SetProgress(kPackStart);

        const PackResult packed = PackAndPlace(progress, tempFolder_, saveFolder, fileName_, archiveExistedAtBegin_);
        // Packed or kept for recovery: either way the folder is renamed next, and no longer this
        // copy's to hold.
        folderLock_.Release();
        std::wstring keptIn = tempFolder_;
        if (!packed.complete) {
            // Moved aside, so that a later recording under the same name starts in a folder of its own.
            std::wstring movedTo;
            if (!SetAsideFolder(tempFolder_, *moves_, movedTo)) keptIn = movedTo;
        }
        if (!quiet_) ReportPack(packed, keptIn, false);
        if (packed.complete) Release(tempFolder_);
    }
    window_.SetFileNameText(ProposeFileName(saveFolder));
    folderLock_.Release();
    tempFolder_.clear();
    progress.Close();
}

void RecordingFileWriter::OfferRecovery() {
    if (busy_) return;
    busy_ = true;
    struct BusyDone {
        bool& flag;
        ~BusyDone() { flag = false; }
    } done{busy_};

    const fs::path cacheFolder(WithoutTrailingSlashes(window_.CacheFolderText()));
    // Archives that were complete when the program ended while their folders were still cleared.
    for (const fs::path& packed : FindPackedLeftovers(cacheFolder)) Release(packed.wstring(), true);

    for (const fs::path& found : FindUnfinishedRecordings(cacheFolder)) {
        std::wstring folder = found.wstring() + L"\\";
        // Another running copy is recording into it or packing it: it is that copy's. Taking the
        // lock here also keeps a third copy away while this one packs it.
        FolderLock lock;
        const std::error_code taken = lock.Take(folder);
        if (taken.value() == ERROR_SHARING_VIOLATION || taken.value() == ERROR_ACCESS_DENIED) continue;
        if (IsFramesFileInUse(fs::path(folder + kFramesEntryFile))) continue;
        const std::wstring text = L"在文件夹“" + found.wstring() +
                                  L"”中发现一段没有保存完的录制。\r\n\r\n是否恢复并保存为录制文件？"
                                  L"选择“否”将保留该文件夹，不做任何改动。";
        if (window_.ShowMessage(text, L"恢复录制", MB_YESNO | MB_ICONQUESTION) != MessageResult::Yes) continue;

        ProgressWindow progress(kPackingProgressLook);
        progress.Open(window_.OwnerWindow());
        progress.SetHint(L"正在生成录制文件...");
        std::uint64_t kept = 0;
        CutAfterLastDelimiter(fs::path(folder + kFramesEntryFile), kept);
        // The INI entry is written at start; a folder without a usable one gets the current settings.
        if (!IsUsableConfig(fs::path(folder + kConfigEntryFile))) WriteConfig(folder);
        progress.SetProgress(kPackStart);
        const std::wstring saveFolder = window_.SaveFolderText();
        EnsureFolder(saveFolder);
        // A failed pack leaves the folder where it is: it is offered again at the next start.
        const PackResult packed = PackAndPlace(progress, folder, saveFolder, ProposeFileName(saveFolder), false);
        lock.Release();
        if (packed.complete) Release(folder);
        ReportPack(packed, folder, true);
        progress.Close();
        window_.SetFileNameText(ProposeFileName(saveFolder));
    }
}

}  // namespace glimwell
