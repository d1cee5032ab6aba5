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

#include <filesystem>
#include <atomic>
#include <map>
#include <thread>

#include "platform/controls_win.h"
#include "record/progress_window_win.h"
#include "record/recording_folders_win.h"
#include "format/frame_format.h"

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

class FakeHost : public RecordingFileHost {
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
        ASSERT_TRUE(writer.Begin());
        for (const Bytes& f : frames) writer.AppendFrame(f);
        writer.Finish(nullptr, teardown);
    }

    std::wstring root_;
    FakeHost host_;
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
        HWND window = FindWindowW(L"GlimwellProgressWindow", ProgressWindow::kCaption);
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
        HWND window = FindWindowW(L"GlimwellProgressWindow", ProgressWindow::kCaption);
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
    writer.Finish(nullptr, {});
}

TEST_F(RecordingFileWriterTest, EmptyRecordingAndLeftOverFilesArePacked) {
    EnsureFolder(host_.cache);
    CreateDirectoryW(TempFolder().c_str(), nullptr);
    {
        HANDLE f = CreateFileW((TempFolder() + L"old.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }
    Record({});
    const auto entries = ReadArchive(Archive(L"录像1"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries.at(kFramesName).empty());
    EXPECT_EQ(entries.count("old.txt"), 1u);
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

// What cannot be made at start is named with its path and the system's reason; Retry tries again.
TEST_F(RecordingFileWriterTest, StartFailuresNameThePathAndTheReason) {
    struct Case {
        const char* name;
        std::function<std::wstring(const std::wstring& temp)> block;  // makes the failure, returns the path named
    };
    const Case cases[] = {
        {"folder not created",
         [](const std::wstring& temp) {
             // A file where the temporary folder should be.
             const std::wstring folder = temp.substr(0, temp.size() - 1);
             HANDLE f = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             CloseHandle(f);
             return temp;
         }},
        {"config not written",
         [](const std::wstring& temp) {
             CreateDirectoryW(temp.c_str(), nullptr);
             CreateDirectoryW((temp + L"Config").c_str(), nullptr);  // a folder in the way of the INI file
             return temp + L"Config";
         }},
        {"frames file not created",
         [](const std::wstring& temp) {
             CreateDirectoryW(temp.c_str(), nullptr);
             CreateDirectoryW((temp + L"录制文件Temp").c_str(), nullptr);
             return temp + L"录制文件Temp";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(root_, ec);
        EnsureFolder(host_.cache);
        host_.messages.clear();
        host_.name = L"录像1";
        const std::wstring blocked = c.block(TempFolder());
        host_.onMessage = [](const Message&) { return MessageResult::Cancel; };
        RecordingFileWriter writer(host_);
        EXPECT_FALSE(writer.Begin());
        ASSERT_EQ(host_.messages.size(), 1u);
        const Message& m = host_.messages[0];
        EXPECT_TRUE(m.style & MB_RETRYCANCEL);
        EXPECT_NE(m.text.find(L"“" + blocked + L"”："), std::wstring::npos) << m.text;
        // The system's own reason follows the path.
        EXPECT_GT(m.text.find(L"\r\n"), m.text.find(L"”：") + 3);

        // Retry after the obstacle is gone starts the recording.
        host_.onMessage = [&](const Message& shown) {
            if (shown.style & MB_RETRYCANCEL) {
                fs::remove_all(fs::path(blocked), ec);
                fs::remove(fs::path(TempFolder().substr(0, TempFolder().size() - 1)), ec);
                return MessageResult::Retry;
            }
            return MessageResult::Ok;
        };
        RecordingFileWriter retried(host_);
        EXPECT_TRUE(retried.Begin());
        retried.Finish(nullptr, {});
        EXPECT_TRUE(fs::exists(Archive(L"录像1")));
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
        writer.Finish(nullptr, {});
        EXPECT_EQ(ReadArchive(Archive(L"录像1")).at(kFramesName), retry ? Joined({first, second, third}) : Joined({first}));
        EXPECT_EQ(host_.failureNotices, 1);
    }
}

TEST_F(RecordingFileWriterTest, PackFailureKeepsTheTemporaryFolderAndSaysWhy) {
    // A folder where the archive should go: packing cannot put the archive there.
    EnsureFolder(host_.save);
    const std::wstring archive = Archive(L"录像1");
    ASSERT_TRUE(CreateDirectoryW(archive.c_str(), nullptr));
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
    EXPECT_EQ(host_.name, L"录像1");  // a folder named 录像1.vx is no file

    // The next recording under the same name fails the same way and is kept beside the first.
    Record({Bytes(50, 9)});
    EXPECT_EQ(fs::file_size(keptFolder + L"录制文件Temp"), 110u);
    const std::wstring secondKept = tempFolder.substr(0, tempFolder.size() - 1) + L"(未打包2)\\";
    EXPECT_EQ(fs::file_size(secondKept + L"录制文件Temp"), 60u);
}

TEST_F(RecordingFileWriterTest, FailedPackLeavesAnEarlierArchiveUntouched) {
    EnsureFolder(host_.save);
    EnsureFolder(host_.cache);
    const std::wstring archive = Archive(L"录像1");
    {
        HANDLE f = CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(f, "old", 3, &written, nullptr);
        CloseHandle(f);
    }
    // A left-over file that another program holds open without sharing cannot be packed.
    const std::wstring tempFolder = TempFolder();
    CreateDirectoryW(tempFolder.c_str(), nullptr);
    HANDLE locked = CreateFileW((tempFolder + L"locked").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    Record({Bytes(100, 7)});
    CloseHandle(locked);

    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_TRUE(host_.messages[0].style & MB_ICONERROR);
    EXPECT_EQ(fs::file_size(archive), 3u);
    EXPECT_FALSE(fs::exists(archive + L".partial"));
    // Windows refuses to move a folder with a file held open in it, Wine does not: the frames
    // are kept in whichever folder the message names.
    const std::wstring movedAside = tempFolder.substr(0, tempFolder.size() - 1) + L"(未打包)\\";
    const std::wstring keptFolder = fs::exists(movedAside) ? movedAside : tempFolder;
    EXPECT_NE(host_.messages[0].text.find(keptFolder), std::wstring::npos);
    EXPECT_EQ(fs::file_size(keptFolder + L"录制文件Temp"), 110u);
}

TEST_F(RecordingFileWriterTest, RecoveryPacksWhatTheUserAcceptsAndLeavesTheRest) {
    EnsureFolder(host_.cache);
    auto put = [](const std::wstring& path, const Bytes& bytes) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
    };
    // A recorder killed in the middle of a frame, and a folder kept after a failed pack.
    const std::wstring killed = host_.cache + L"录像4Temp\\";
    const std::wstring kept = host_.cache + L"录像2Temp(未打包)\\";
    for (const std::wstring& folder : {killed, kept}) CreateDirectoryW(folder.c_str(), nullptr);
    Bytes cut = Joined({Bytes(40, 4), Bytes(20, 5)});
    cut.insert(cut.end(), 15, 6);
    put(killed + L"录制文件Temp", cut);
    put(killed + L"Config", Bytes{'x'});
    put(kept + L"录制文件Temp", Joined({Bytes(3, 3)}));

    host_.onMessage = [&](const Message& m) {
        if (!(m.style & MB_YESNO)) return MessageResult::Ok;
        return m.text.find(L"录像4Temp") != std::wstring::npos ? MessageResult::Yes : MessageResult::No;
    };
    OfferRecovery(host_);
    ASSERT_EQ(host_.messages.size(), 3u);  // two questions, one size message
    EXPECT_NE(host_.messages[0].text.find(L"录像2Temp(未打包)"), std::wstring::npos);
    EXPECT_EQ(host_.messages[2].title, L"生成完毕");

    const auto entries = ReadArchive(Archive(L"录像1"));
    EXPECT_EQ(entries.at(kFramesName), Joined({Bytes(40, 4), Bytes(20, 5)}));
    EXPECT_EQ(entries.at("Config"), Bytes{'x'});
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(fs::file_size(kept + L"录制文件Temp"), 13u) << "No leaves the folder untouched";
    EXPECT_EQ(host_.name, L"录像2");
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
