// The recording file writer against the real file system under Wine, with a host that stands in
// for the main window: the archive it makes, the texts it shows, the failure paths that must keep
// the recording, and the recovery of a recording that never reached its archive.
#include "record/recording_file_writer_win.h"

#include <windows.h>
#include <commctrl.h>
#include <minizip/unzip.h>
#ifndef OF
#define OF(args) args  // iowin32.h still declares with the old zlib macro
#endif
#include <minizip/iowin32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "ui/controls_win.h"
#include "record/folder_lock_win.h"
#include "record/packing_progress_win.h"
#include "record/recording_folders_win.h"
#include "format/frame_format.h"
#include "format/recording_file.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

const std::string kFramesName = "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp";

std::wstring TempRoot() {
    wchar_t buffer[MAX_PATH];
    GetTempPathW(MAX_PATH, buffer);
    return std::wstring(buffer) + L"glimwell_writer_" + std::to_wstring(GetTickCount64());
}

// Entry name bytes -> content, read with minizip's own reader.
std::map<std::string, Bytes> ReadArchive(const std::wstring& path) {
    std::map<std::string, Bytes> entries;
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    unzFile zip = unzOpen2_64(path.c_str(), &io);
    EXPECT_NE(zip, nullptr);
    if (!zip) return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[256];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        Bytes data(info.uncompressed_size);
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        if (!data.empty()) {
            EXPECT_EQ(unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size())),
                      static_cast<int>(data.size()));
        }
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK);  // checks the CRC
        entries[name] = std::move(data);
    }
    unzClose(zip);
    return entries;
}

struct Message {
    std::wstring text, title;
    UINT style;
};

class FakeHost : public RecordingFileWindow {
public:
    HWND OwnerWindow() const override { return nullptr; }
    std::wstring CacheFolderText() const override { return cache; }
    std::wstring SaveFolderText() const override { return save; }
    std::wstring FileNameText() const override { return name; }
    int FrameRate() const override { return 8; }
    std::wstring OverlayXText() const override { return L"0"; }
    std::wstring OverlayYText() const override { return L"0"; }
    std::wstring OverlayText() const override { return L""; }
    void SetFileNameText(const std::wstring& text) override { name = text; }
    void ShowPreview(Bytes snapshot) override { previewBytes = snapshot.size(); }
    void NotifyWriteFailure() override { ++failureNotices; }
    MessageResult ShowMessage(std::wstring_view text, std::wstring_view title, UINT style) override {
        messages.push_back({std::wstring(text), std::wstring(title), style});
        if (onMessage) return onMessage(messages.back());
        return MessageResult::Ok;
    }

    std::wstring cache, save, name = L"录像1";
    std::size_t previewBytes = 0;
    std::vector<Message> messages;
    std::function<MessageResult(const Message&)> onMessage;
    std::atomic<int> failureNotices = 0;
};

// Stands between the spool and the frames file; fails every write while `full` is set, as a full disk does.
class FullDiskTarget : public SpoolTarget {
public:
    FullDiskTarget(std::unique_ptr<SpoolTarget> inner, std::atomic<bool>& full) : inner_(std::move(inner)), full_(full) {}
    std::error_code Write(ByteView bytes, std::size_t& written) override {
        written = 0;
        if (full_) return {ERROR_DISK_FULL, std::system_category()};
        return inner_->Write(bytes, written);
    }
    std::error_code Reopen() override { return inner_->Reopen(); }
    std::error_code Close() override { return inner_->Close(); }

private:
    std::unique_ptr<SpoolTarget> inner_;
    std::atomic<bool>& full_;
};

// Renames as the system makes them, except where `refuse` names a failure: the way Windows
// fails a rename when another program holds a file open, which Wine never does.
class ScriptedMoves : public FileMoves {
public:
    std::function<std::error_code(const fs::path& from, const fs::path& to)> refuse;
    std::error_code Move(const fs::path& from, const fs::path& to, bool replace) const override {
        if (refuse)
            if (const std::error_code error = refuse(from, to)) return error;
        return SystemFileMoves().Move(from, to, replace);
    }
};

const std::error_code kSharingViolation{ERROR_SHARING_VIOLATION, std::system_category()};

void PutFile(const std::wstring& path, const Bytes& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << fs::path(path).string();
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

std::wstring WithoutSlash(std::wstring folder) {
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

Bytes FileBytes(const std::wstring& path) {
    Bytes bytes;
    EXPECT_TRUE(ReadWholeFile(fs::path(path), bytes)) << fs::path(path).string();
    return bytes;
}

class RecordingFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TempRoot();
        host_.cache = root_ + L"\\TempFiles\\";
        host_.save = root_ + L"\\SaveFiles\\";
    }
    void TearDown() override {
        std::error_code ec;
        // The end-to-end test checks the archives with independent readers: keep them there.
        if (const wchar_t* keep = _wgetenv(L"GLIMWELL_KEEP_ARCHIVES")) {
            const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (fs::directory_iterator it(host_.save, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_regular_file() && it->path().extension() == L".vx")
                    fs::copy_file(it->path(), fs::path(keep) / (fs::path(test + "_") += it->path().filename()),
                                  fs::copy_options::overwrite_existing, ec);
            }
        }
        fs::remove_all(root_, ec);
    }
    std::wstring TempFolder() const { return host_.cache + L"\\" + host_.name + L"Temp\\"; }
    std::wstring Archive(const std::wstring& name) const { return host_.save + L"\\" + name + L".vx"; }

    // A whole recording: begin, one append per frame, finish.
    void Record(const std::vector<Bytes>& frames, const std::function<void()>& teardown = {}) {
        RecordingFileWriter writer(host_);
        writer.SetFileMoves(moves_);
        ASSERT_TRUE(writer.Begin());
        for (const Bytes& f : frames) writer.AppendFrame(f);
        writer.Finish(teardown);
    }

    std::wstring root_;
    FakeHost host_;
    ScriptedMoves moves_;
};

Bytes Joined(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& f : frames) {
        all.insert(all.end(), f.begin(), f.end());
        all.insert(all.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    return all;
}

template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 400 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

TEST_F(RecordingFileWriterTest, WritesTheArchiveShowsItsSizeAndCleansUp) {
    const std::vector<Bytes> frames(3, Bytes(5000, 0x42));
    const std::wstring tempFolder = TempFolder();

    bool tornDown = false;
    host_.onMessage = [&](const Message&) {
        HWND window = FindWindowW(L"GlimwellProgressWindow", kPackingCaption);
        EXPECT_NE(window, nullptr);
        if (window) {
            // Packing done: the bar is full and the hint is the last step's.
            HWND bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
            EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100);
        }
        return MessageResult::Ok;
    };
    Record(frames, [&] {
        tornDown = true;
        HWND window = FindWindowW(L"GlimwellProgressWindow", kPackingCaption);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(window)) << "the progress window refuses to close";
    });
    EXPECT_TRUE(tornDown);
    EXPECT_EQ(FindWindowW(L"GlimwellProgressWindow", nullptr), nullptr);
    EXPECT_GT(host_.previewBytes, 54u);

    const std::wstring archive = Archive(L"录像1");
    const auto entries = ReadArchive(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(kFramesName), Joined(frames));
    const std::string config(entries.at("Config").begin(), entries.at("Config").end());
    EXPECT_NE(config.find("\xD6\xDC\xC6\xDA=125\r\n"), std::string::npos);

    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, CompletionText(fs::file_size(archive)));
    EXPECT_EQ(host_.messages[0].title, L"生成完毕");
    EXPECT_EQ(host_.messages[0].style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_FALSE(fs::exists(tempFolder));
    EXPECT_EQ(host_.name, L"录像2");
}

// A frames file much larger than the steps in which its space is given back after packing: the
// archive holds every byte of it, and the temporary folder is gone.
TEST_F(RecordingFileWriterTest, LargeFramesFileIsPackedWholeBeforeItsSpaceIsGivenBack) {
    std::vector<Bytes> frames;
    for (int i = 0; i < 5; ++i) frames.emplace_back(std::size_t{5} << 20, static_cast<std::uint8_t>(0x10 + i));
    Record(frames);
    const auto entries = ReadArchive(Archive(L"录像1"));
    ASSERT_EQ(entries.count(kFramesName), 1u);
    EXPECT_TRUE(entries.at(kFramesName) == Joined(frames));
    EXPECT_FALSE(fs::exists(TempFolder()));
}

TEST_F(RecordingFileWriterTest, BeginWritesTheConfigAndAnEmptyFramesFileAtOnce) {
    RecordingFileWriter writer(host_);
    ASSERT_TRUE(writer.Begin());
    // A recording that never reaches its stop still has its period and overlay on disk.
    EXPECT_EQ(fs::file_size(TempFolder() + L"录制文件Temp"), 0u);
    Bytes config;
    ASSERT_TRUE(ReadWholeFile(TempFolder() + L"Config", config));
    EXPECT_NE(std::string(config.begin(), config.end()).find("\xD6\xDC\xC6\xDA=125\r\n"), std::string::npos);
    writer.AppendFrame(Bytes(30, 1));
    EXPECT_TRUE(WaitFor([&] { return fs::file_size(TempFolder() + L"录制文件Temp") == 40u; }))
        << "written within about a second without a stop";
    writer.Finish({});
}

// A folder of the user's under the temporary folder's name is neither adopted, packed nor
// removed: the recording takes a numbered folder beside it and packs only its own entries.
TEST_F(RecordingFileWriterTest, AUsersFolderUnderTheTemporaryNameIsLeftAlone) {
    struct Case {
        const wchar_t* fileName;
        const wchar_t* usersFolder;  // in the cache folder
    };
    for (const Case& c : {Case{L"录像1", L"录像1Temp"}, Case{L"", L"Temp"}, Case{L"Project", L"ProjectTemp"}}) {
        SCOPED_TRACE(fs::path(c.usersFolder).string());
        std::error_code ec;
        fs::remove_all(root_, ec);
        host_.messages.clear();
        host_.name = c.fileName;
        EnsureFolder(host_.cache);
        const std::wstring users = host_.cache + c.usersFolder + L"\\";
        CreateDirectoryW(users.c_str(), nullptr);
        PutFile(users + L"mine.txt", {'m', 'i', 'n', 'e'});
        CreateDirectoryW((users + L"sub").c_str(), nullptr);
        Record({Bytes(7, 7)});
        const auto entries = ReadArchive(Archive(c.fileName));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries.at(kFramesName), Joined({Bytes(7, 7)}));
        EXPECT_EQ(FileBytes(users + L"mine.txt"), (Bytes{'m', 'i', 'n', 'e'}));
        EXPECT_TRUE(fs::is_directory(users + L"sub"));
        // Only the user's folder is left in the cache folder: the numbered one is gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(host_.cache), fs::directory_iterator()), 1);
    }
}

// The file name is checked before anything is made: a path or wildcard character stops the start.
TEST_F(RecordingFileWriterTest, AFileNameWithAPathCharacterStartsNothing) {
    for (const wchar_t* name : {L"..\\..\\x", L"a/b", L"a:b", L"a*", L"a?", L"a\"b", L"<a>", L"a|b"}) {
        host_.messages.clear();
        host_.name = name;
        RecordingFileWriter writer(host_);
        EXPECT_FALSE(writer.Begin());
        ASSERT_EQ(host_.messages.size(), 1u);
        EXPECT_NE(host_.messages[0].text.find(L"\\ / : * ? \" < > |"), std::wstring::npos);
        EXPECT_FALSE(fs::exists(host_.cache));
    }
}

TEST_F(RecordingFileWriterTest, FramesLeftByAnEarlierRecordingAreMovedAsideNotCut) {
    EnsureFolder(host_.cache);
    const std::wstring tempFolder = TempFolder();
    CreateDirectoryW(tempFolder.c_str(), nullptr);
    HANDLE f = CreateFileW((tempFolder + L"录制文件Temp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(f, "earlier", 7, &written, nullptr);
    CloseHandle(f);
    Record({Bytes(5, 5)});
    EXPECT_EQ(ReadArchive(Archive(L"录像1")).at(kFramesName), Joined({Bytes(5, 5)}));
    const std::wstring aside = tempFolder.substr(0, tempFolder.size() - 1) + L"(未打包)\\";
    EXPECT_EQ(fs::file_size(aside + L"录制文件Temp"), 7u);
}

// Kept frames that cannot be moved aside (a file in the folder held open elsewhere) stop the
// start with Retry and Cancel, naming the folder; they are never cut.
TEST_F(RecordingFileWriterTest, KeptFramesThatCannotBeMovedAsideStopTheStart) {
    EnsureFolder(host_.cache);
    const std::wstring tempFolder = TempFolder();
    CreateDirectoryW(tempFolder.c_str(), nullptr);
    PutFile(tempFolder + L"录制文件Temp", Joined({Bytes(3, 3)}));
    moves_.refuse = [](const fs::path&, const fs::path&) { return kSharingViolation; };
    {
        RecordingFileWriter writer(host_);
        writer.SetFileMoves(moves_);
        host_.onMessage = [&](const Message&) { return MessageResult::Cancel; };
        EXPECT_FALSE(writer.Begin());
        ASSERT_EQ(host_.messages.size(), 1u);
        EXPECT_TRUE(host_.messages[0].style & MB_RETRYCANCEL);
        EXPECT_NE(host_.messages[0].text.find(L"“" + tempFolder + L"”："), std::wstring::npos);
        EXPECT_EQ(FileBytes(tempFolder + L"录制文件Temp"), Joined({Bytes(3, 3)}));
    }
    // Retry once the other program has let go.
    host_.messages.clear();
    host_.onMessage = [&](const Message& m) {
        if (!(m.style & MB_RETRYCANCEL)) return MessageResult::Ok;
        moves_.refuse = nullptr;
        return MessageResult::Retry;
    };
    Record({Bytes(5, 5)});
    EXPECT_EQ(host_.messages.size(), 2u);  // the question, then the size
    EXPECT_EQ(ReadArchive(Archive(L"录像1")).at(kFramesName), Joined({Bytes(5, 5)}));
    EXPECT_EQ(FileBytes(tempFolder.substr(0, tempFolder.size() - 1) + L"(未打包)\\录制文件Temp"), Joined({Bytes(3, 3)}));
}

// What cannot be made at start is named with its path and the system's reason; Retry tries again.
TEST_F(RecordingFileWriterTest, StartFailuresNameThePathAndTheReason) {
    struct Case {
        const char* name;
        std::function<std::wstring()> block;  // makes the failure, returns the path named
        std::function<void()> unblock;
    };
    const std::wstring cacheAsFile = root_ + L"\\TempFiles";
    const Case cases[] = {
        {"folder not created",  // a file where the cache folder should be
         [&] {
             PutFile(cacheAsFile, {});
             return TempFolder();
         },
         [&] { DeleteFileW(cacheAsFile.c_str()); }},
        {"config not written",  // the INI entry cannot be renamed into place
         [&] {
             moves_.refuse = [](const fs::path&, const fs::path& to) {
                 return to.filename() == L"Config" ? kSharingViolation : std::error_code{};
             };
             return TempFolder() + L"Config";
         },
         [&] { moves_.refuse = nullptr; }},
        {"frames file not created",  // something takes the frames file's name first
         [&] {
             moves_.refuse = [done = false](const fs::path&, const fs::path& to) mutable {
                 if (to.filename() == L"Config" && !std::exchange(done, true))
                     CreateDirectoryW((to.parent_path() / L"录制文件Temp").c_str(), nullptr);
                 return std::error_code{};
             };
             return TempFolder() + L"录制文件Temp";
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(root_, ec);
        EnsureFolder(root_);
        host_.messages.clear();
        host_.name = L"录像1";
        const std::wstring blocked = c.block();
        host_.onMessage = [](const Message&) { return MessageResult::Cancel; };
        {
            RecordingFileWriter writer(host_);
            writer.SetFileMoves(moves_);
            EXPECT_FALSE(writer.Begin());
        }
        ASSERT_EQ(host_.messages.size(), 1u);
        const Message& m = host_.messages[0];
        EXPECT_TRUE(m.style & MB_RETRYCANCEL);
        EXPECT_NE(m.text.find(L"“" + blocked + L"”："), std::wstring::npos) << fs::path(m.text).string();
        // The system's own reason follows the path.
        EXPECT_GT(m.text.find(L"\r\n"), m.text.find(L"”：") + 3);

        // Retry after the obstacle is gone starts the recording.
        c.block();
        host_.onMessage = [&](const Message& shown) {
            if (shown.style & MB_RETRYCANCEL) c.unblock();
            return shown.style & MB_RETRYCANCEL ? MessageResult::Retry : MessageResult::Ok;
        };
        Record({});
        EXPECT_TRUE(fs::exists(Archive(L"录像1")));
        moves_.refuse = nullptr;
    }
}

// A write that fails while recording is reported once to the host; Retry writes what was buffered,
// Cancel keeps what reached the disk.
TEST_F(RecordingFileWriterTest, WriteFailureRetryLosesNothingAndCancelPacksWhatIsOnDisk) {
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "cancel");
        std::error_code ec;
        fs::remove_all(root_, ec);
        host_.messages.clear();
        host_.failureNotices = 0;
        host_.name = L"录像1";
        std::atomic<bool> full = false;
        RecordingFileWriter writer(host_);
        writer.SetTargetWrapper([&](std::unique_ptr<SpoolTarget> inner) -> std::unique_ptr<SpoolTarget> {
            return std::make_unique<FullDiskTarget>(std::move(inner), full);
        });
        ASSERT_TRUE(writer.Begin());
        const Bytes first(100, 1), second(200, 2), third(300, 3);
        writer.AppendFrame(first);
        ASSERT_TRUE(WaitFor([&] { return writer.Spool()->BytesWritten() == 110u; }));
        full = true;
        writer.AppendFrame(second);
        ASSERT_TRUE(WaitFor([&] { return host_.failureNotices == 1; }));

        int asked = 0;
        host_.onMessage = [&](const Message& m) {
            if (!(m.style & MB_RETRYCANCEL)) return MessageResult::Ok;
            EXPECT_NE(m.text.find(TempFolder()), std::wstring::npos);
            EXPECT_NE(m.text.find(L"磁盘"), std::wstring::npos) << "the system's reason: " << std::string(m.text.begin(), m.text.end());
            if (!retry) return MessageResult::Cancel;
            if (++asked == 2) full = false;  // the user frees space after the first failed retry
            return MessageResult::Retry;
        };
        EXPECT_EQ(writer.AskAboutWriteFailure(), retry);
        if (retry) writer.AppendFrame(third);
        writer.Finish({});
        EXPECT_EQ(ReadArchive(Archive(L"录像1")).at(kFramesName), retry ? Joined({first, second, third}) : Joined({first}));
        EXPECT_EQ(host_.failureNotices, 1);
    }
}

// The recording ends while the write-failure question is open (the session ends, or "退出"
// from the tray): the answer "重试" finds no spool and must not crash.
TEST_F(RecordingFileWriterTest, RetryAfterTheRecordingEndedUnderTheQuestionDoesNotCrash) {
    std::atomic<bool> full = false;
    RecordingFileWriter writer(host_);
    writer.SetTargetWrapper([&](std::unique_ptr<SpoolTarget> inner) -> std::unique_ptr<SpoolTarget> {
        return std::make_unique<FullDiskTarget>(std::move(inner), full);
    });
    ASSERT_TRUE(writer.Begin());
    writer.AppendFrame(Bytes(10, 1));
    ASSERT_TRUE(WaitFor([&] { return writer.Spool()->BytesWritten() == 20u; }));
    full = true;
    writer.AppendFrame(Bytes(10, 2));
    ASSERT_TRUE(WaitFor([&] { return host_.failureNotices == 1; }));
    bool nested = false;
    host_.onMessage = [&](const Message& m) {
        if (!(m.style & MB_RETRYCANCEL)) return MessageResult::Ok;
        if (!std::exchange(nested, true)) {
            EXPECT_TRUE(writer.Asking());
            writer.QuietAtFinish();
            writer.Finish({});  // the nested stop: what reached the disk is packed
        }
        return MessageResult::Retry;
    };
    EXPECT_FALSE(writer.AskAboutWriteFailure());
    EXPECT_FALSE(writer.Asking());
    EXPECT_FALSE(writer.Begun());
    EXPECT_EQ(ReadArchive(Archive(L"录像1")).at(kFramesName), Joined({Bytes(10, 1)}));
}

TEST_F(RecordingFileWriterTest, PackFailureKeepsTheTemporaryFolderAndSaysWhy) {
    // A file where the save folder should be: the archive cannot be made there.
    EnsureFolder(root_);
    PutFile(WithoutSlash(host_.save), {});
    const std::wstring archive = Archive(L"录像1");
    const std::wstring tempFolder = TempFolder();
    Record({Bytes(100, 7)});

    // The kept folder is moved aside, so the proposed name can be recorded again safely.
    const std::wstring keptFolder = tempFolder.substr(0, tempFolder.size() - 1) + L"(未打包)\\";
    ASSERT_EQ(host_.messages.size(), 1u);
    const Message& m = host_.messages[0];
    EXPECT_NE(m.title, L"生成完毕");
    EXPECT_TRUE(m.style & MB_ICONERROR);
    EXPECT_NE(m.text.find(archive), std::wstring::npos);
    EXPECT_NE(m.text.find(keptFolder), std::wstring::npos);
    EXPECT_EQ(fs::file_size(keptFolder + L"录制文件Temp"), 110u);
    EXPECT_TRUE(fs::exists(keptFolder + L"Config"));
    EXPECT_FALSE(fs::exists(tempFolder));
    EXPECT_EQ(host_.name, L"录像1");

    // The next recording under the same name fails the same way and is kept beside the first.
    Record({Bytes(50, 9)});
    EXPECT_EQ(fs::file_size(keptFolder + L"录制文件Temp"), 110u);
    const std::wstring secondKept = tempFolder.substr(0, tempFolder.size() - 1) + L"(未打包2)\\";
    EXPECT_EQ(fs::file_size(secondKept + L"录制文件Temp"), 60u);
}

// An archive that was there at start is replaced (the settings' "是否重复" guards it); one that
// came while the recording ran (a recovery, another recording) is kept, and the recording takes
// the next numbered name.
TEST_F(RecordingFileWriterTest, OnlyAnArchiveThatWasThereAtStartIsReplaced) {
    for (const bool thereAtStart : {true, false}) {
        SCOPED_TRACE(thereAtStart ? "there at start" : "came meanwhile");
        std::error_code ec;
        fs::remove_all(root_, ec);
        host_.messages.clear();
        host_.name = L"录像1";
        EnsureFolder(host_.save);
        const std::wstring archive = Archive(L"录像1");
        if (thereAtStart) PutFile(archive, {'o', 'l', 'd'});
        RecordingFileWriter writer(host_);
        ASSERT_TRUE(writer.Begin());
        if (!thereAtStart) PutFile(archive, {'o', 't', 'h', 'e', 'r'});
        writer.AppendFrame(Bytes(4, 4));
        writer.Finish({});
        const std::wstring placed = thereAtStart ? archive : Archive(L"录像1(2)");
        EXPECT_EQ(ReadArchive(placed).at(kFramesName), Joined({Bytes(4, 4)}));
        if (!thereAtStart) {
            EXPECT_EQ(FileBytes(archive), (Bytes{'o', 't', 'h', 'e', 'r'}));
        }
        ASSERT_EQ(host_.messages.size(), 1u);
        EXPECT_EQ(host_.messages[0].title, L"生成完毕");
        // The message names the file when it is not the one the settings named.
        EXPECT_EQ(host_.messages[0].text.find(placed) != std::wstring::npos, !thereAtStart);
    }
}

// The final rename fails (another program holds the old archive open): the old archive keeps its
// bytes, the new one stays complete under its temporary name, and the message says where.
TEST_F(RecordingFileWriterTest, ARefusedFinalRenameKeepsBothArchivesAndSaysWhere) {
    EnsureFolder(host_.save);
    const std::wstring archive = Archive(L"录像1");
    PutFile(archive, {'o', 'l', 'd'});
    moves_.refuse = [](const fs::path&, const fs::path& to) {
        return to.extension() == L".vx" ? kSharingViolation : std::error_code{};
    };
    Record({Bytes(100, 7)});
    EXPECT_EQ(FileBytes(archive), (Bytes{'o', 'l', 'd'}));
    const std::wstring kept = archive + L".partial";
    EXPECT_EQ(ReadArchive(kept).at(kFramesName), Joined({Bytes(100, 7)}));
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find(L"“" + kept + L"”"), std::wstring::npos);
    EXPECT_NE(host_.messages[0].text.find(L"“" + archive + L"”："), std::wstring::npos);
    EXPECT_FALSE(fs::exists(TempFolder())) << "the archive is complete: the folder goes";

    // The next recording under that name does not overwrite the kept archive.
    host_.name = L"录像1";
    Record({Bytes(9, 9)});
    EXPECT_EQ(ReadArchive(kept).at(kFramesName), Joined({Bytes(100, 7)}));
    EXPECT_EQ(ReadArchive(archive + L".partial2").at(kFramesName), Joined({Bytes(9, 9)}));
}

// The INI entry is rewritten at stop beside the old one: when that fails, the entry that Begin
// wrote stays whole, never empty.
TEST_F(RecordingFileWriterTest, AConfigThatCannotBeRewrittenKeepsTheOldOne) {
    RecordingFileWriter writer(host_);
    writer.SetFileMoves(moves_);
    ASSERT_TRUE(writer.Begin());
    const Bytes atBegin = FileBytes(TempFolder() + L"Config");
    moves_.refuse = [](const fs::path&, const fs::path& to) {
        return to.filename() == L"Config" ? std::error_code{ERROR_DISK_FULL, std::system_category()} : std::error_code{};
    };
    writer.Finish({});
    EXPECT_EQ(ReadArchive(Archive(L"录像1")).at("Config"), atBegin);
    EXPECT_FALSE(atBegin.empty());
}

TEST_F(RecordingFileWriterTest, RecoveryPacksWhatTheUserAcceptsAndLeavesTheRest) {
    EnsureFolder(host_.cache);
    // A recorder killed in the middle of a frame, and a folder kept after a failed pack.
    const std::wstring killed = host_.cache + L"录像4Temp\\";
    const std::wstring kept = host_.cache + L"录像2Temp(未打包)\\";
    for (const std::wstring& folder : {killed, kept}) CreateDirectoryW(folder.c_str(), nullptr);
    Bytes cut = Joined({Bytes(40, 4), Bytes(20, 5)});
    cut.insert(cut.end(), 15, 6);
    PutFile(killed + L"录制文件Temp", cut);
    PutFile(killed + L"Config", Bytes{'x'});
    PutFile(killed + L"mine.txt", Bytes{'m'});  // not ours: neither packed nor removed
    PutFile(kept + L"录制文件Temp", Joined({Bytes(3, 3)}));

    host_.onMessage = [&](const Message& m) {
        if (!(m.style & MB_YESNO)) return MessageResult::Ok;
        return m.text.find(L"录像4Temp") != std::wstring::npos ? MessageResult::Yes : MessageResult::No;
    };
    RecordingFileWriter writer(host_);
    writer.OfferRecovery();
    ASSERT_EQ(host_.messages.size(), 3u);  // two questions, one size message
    EXPECT_NE(host_.messages[0].text.find(L"录像2Temp(未打包)"), std::wstring::npos);
    EXPECT_EQ(host_.messages[2].title, L"生成完毕");

    const auto entries = ReadArchive(Archive(L"录像1"));
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(kFramesName), Joined({Bytes(40, 4), Bytes(20, 5)}));
    EXPECT_EQ(entries.at("Config"), Bytes{'x'});
    EXPECT_FALSE(fs::exists(killed)) << "moved out of recovery's sight";
    EXPECT_EQ(FileBytes(host_.cache + L"录像4Temp(已打包)\\mine.txt"), Bytes{'m'});
    EXPECT_FALSE(fs::exists(host_.cache + L"录像4Temp(已打包)\\录制文件Temp"));
    EXPECT_EQ(fs::file_size(kept + L"录制文件Temp"), 13u) << "No leaves the folder untouched";
    EXPECT_EQ(host_.name, L"录像2");
}

// Recovery's edge cases: an empty INI entry is rewritten like a missing one; a folder another
// running copy records into is not offered; a packed folder whose clearing was cut short is
// cleared quietly; no recording starts while recovery runs.
TEST_F(RecordingFileWriterTest, RecoverySkipsLiveFoldersRewritesEmptyConfigAndFinishesClearing) {
    EnsureFolder(host_.cache);
    const std::wstring emptyConfig = host_.cache + L"录像5Temp\\";
    const std::wstring live = host_.cache + L"录像6Temp\\";
    const std::wstring packed = host_.cache + L"录像7Temp(已打包)\\";
    for (const std::wstring& folder : {emptyConfig, live, packed}) {
        CreateDirectoryW(folder.c_str(), nullptr);
        PutFile(folder + L"录制文件Temp", Joined({Bytes(2, 2)}));
        PutFile(folder + L"Config", {});
    }
    // The other copy's recorder holds its frames file open without write sharing.
    HANDLE otherCopy = CreateFileW((live + L"录制文件Temp").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(otherCopy, INVALID_HANDLE_VALUE);

    RecordingFileWriter writer(host_);
    bool startRefused = false;
    host_.onMessage = [&](const Message& m) {
        if (m.style & MB_YESNO) {
            EXPECT_NE(m.text.find(L"录像5Temp"), std::wstring::npos);
            // "开始录制" while recovery runs: refused with a message, nothing made.
            startRefused = !writer.Begin();
            return MessageResult::Yes;
        }
        return MessageResult::Ok;
    };
    writer.OfferRecovery();
    CloseHandle(otherCopy);
    EXPECT_TRUE(startRefused);
    const std::size_t questions = std::count_if(host_.messages.begin(), host_.messages.end(),
                                                [](const Message& m) { return (m.style & MB_YESNO) != 0; });
    EXPECT_EQ(questions, 1u);
    const auto entries = ReadArchive(Archive(L"录像1"));
    const std::string config(entries.at("Config").begin(), entries.at("Config").end());
    EXPECT_NE(config.find("\xD6\xDC\xC6\xDA=125\r\n"), std::string::npos);
    EXPECT_EQ(FileBytes(live + L"录制文件Temp"), Joined({Bytes(2, 2)}));
    EXPECT_FALSE(fs::exists(packed));
    EXPECT_FALSE(fs::exists(host_.cache + L"录像1Temp")) << "the refused start made nothing";
}

// Two running copies that start under the same name never share a folder: the second takes the
// next numbered folder while the first records, and also while the first only packs (its frames
// file closed, its lock still held); recovery in either copy leaves the other's folder alone,
// and each archive holds its own frames only.
TEST_F(RecordingFileWriterTest, TwoRunningCopiesNeverShareAFolder) {
    FakeHost secondHost;
    secondHost.cache = host_.cache;
    secondHost.save = host_.save;
    RecordingFileWriter first(host_), second(secondHost);
    ASSERT_TRUE(first.Begin());
    first.AppendFrame(Bytes(3, 1));
    ASSERT_TRUE(second.Begin());
    second.AppendFrame(Bytes(4, 2));
    second.OfferRecovery();
    first.OfferRecovery();
    for (const FakeHost* host : {&host_, &secondHost})
        for (const Message& m : host->messages) EXPECT_FALSE(m.style & MB_YESNO) << fs::path(m.text).string();
    EXPECT_TRUE(fs::exists(TempFolder() + L"录制文件Temp"));
    first.Finish({});
    second.Finish({});
    std::vector<Bytes> archived;
    for (const auto& entry : fs::directory_iterator(host_.save))
        archived.push_back(ReadArchive(entry.path().wstring()).at(kFramesName));
    std::sort(archived.begin(), archived.end());
    EXPECT_EQ(archived, (std::vector<Bytes>{Joined({Bytes(3, 1)}), Joined({Bytes(4, 2)})}));
    EXPECT_TRUE(fs::is_empty(host_.cache));

    // A copy that packs holds no frames file open, only its lock.
    const std::wstring packing = TempFolder();
    CreateDirectoryW(packing.c_str(), nullptr);
    PutFile(packing + L"录制文件Temp", Joined({Bytes(5, 5)}));
    PutFile(packing + L"Config", BuildRecordingConfig(125, L"0", L"0", L""));
    FolderLock otherCopy;
    ASSERT_FALSE(otherCopy.Take(packing));
    Record({Bytes(6, 6)});
    RecordingFileWriter third(host_);
    third.OfferRecovery();
    for (const Message& m : host_.messages) EXPECT_FALSE(m.style & MB_YESNO);
    EXPECT_EQ(FileBytes(packing + L"录制文件Temp"), Joined({Bytes(5, 5)}));
    EXPECT_FALSE(fs::exists(WithoutSlash(packing) + L"(未打包)"));
    // Once the other copy lets go (or is killed), the folder is an ordinary unfinished recording.
    otherCopy.Release();
    EXPECT_FALSE(fs::exists(packing + kFolderLockFile));
    host_.onMessage = [](const Message& m) { return m.style & MB_YESNO ? MessageResult::Yes : MessageResult::Ok; };
    third.OfferRecovery();
    EXPECT_FALSE(fs::exists(packing));
}

class RecordingFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = TempRoot(); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::wstring root_;
};

TEST_F(RecordingFoldersTest, EnsureFolderWalksTheLevels) {
    struct Case {
        std::wstring text;
        std::wstring existsAfter;
        std::wstring absentAfter;
    };
    const Case cases[] = {
        {root_ + L"\\a\\b\\c", root_ + L"\\a\\b\\c", L""},
        {root_ + L"\\d\\e\\", root_ + L"\\d\\e", L""},
        {root_ + L"\\f\\.\\g", root_ + L"\\f", root_ + L"\\g"},
        {root_ + L"\\h\\..\\i", root_ + L"\\h", root_ + L"\\i"},
        {root_ + L"\\j\\\\k", root_ + L"\\j", root_ + L"\\j\\k"},
    };
    for (const Case& c : cases) {
        EnsureFolder(c.text);
        EXPECT_TRUE(fs::is_directory(c.existsAfter)) << fs::path(c.text).string();
        if (!c.absentAfter.empty()) {
            EXPECT_FALSE(fs::exists(c.absentAfter)) << fs::path(c.text).string();
        }
    }
    // Without a drive letter nothing is created, even relative to the current folder.
    const fs::path previous = fs::current_path();
    fs::current_path(root_);
    EnsureFolder(L"rel\\x");
    EXPECT_FALSE(fs::exists(root_ + L"\\rel"));
    fs::current_path(previous);
}

TEST_F(RecordingFoldersTest, ProposeFileNameCountsFilesOnly) {
    EnsureFolder(root_ + L"\\s");
    const std::wstring folder = root_ + L"\\s";
    EXPECT_EQ(ProposeFileName(folder), L"录像1");
    CreateDirectoryW((folder + L"\\录像1.vx").c_str(), nullptr);
    EXPECT_EQ(ProposeFileName(folder), L"录像1");
    for (const wchar_t* name : {L"\\录像2.vx", L"\\录像3.vx"}) {
        HANDLE f = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(f);
    }
    EXPECT_EQ(ProposeFileName(folder), L"录像1");
    RemoveDirectoryW((folder + L"\\录像1.vx").c_str());
    HANDLE f = CreateFileW((folder + L"\\录像1.vx").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    EXPECT_EQ(ProposeFileName(folder), L"录像4");
}

}  // namespace
}  // namespace glimwell
