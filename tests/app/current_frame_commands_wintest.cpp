// Saving and copying the current frame: the snapshot taken before the dialog, the written BMP
// file, cancel, write and rename failures, and the sound only after a successful copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/file_moves.h"
#include "app/current_frame_commands_win.h"
#include "platform/screen_snapshot_win.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

struct Watch {
    std::vector<std::string> events;
    std::vector<std::wstring> failures;
    std::optional<std::wstring> answer;
    CurrentFrameUi Ui() {
        CurrentFrameUi ui;
        ui.takeSnapshot = [this] {
            events.push_back("snapshot");
            return TakeScreenSnapshot();
        };
        ui.chooseSavePath = [this](CommonDialogs& dialogs, HWND) {
            events.push_back("dialog");
            using namespace std::string_literals;
            EXPECT_EQ(dialogs.Filter(), L"位图文件(*.Bmp)\0*.Bmp\0所有文件(*.*)\0*.*\0\0"s);
            EXPECT_STREQ(dialogs.Settings().lpstrDefExt, L"Bmp");
            return answer;
        };
        ui.reportFailure = [this](std::wstring_view text, std::wstring_view) { failures.emplace_back(text); };
        ui.copiedSound = [this] { events.push_back("sound"); };
        return ui;
    }
};

Bytes FileBytes(const fs::path& path) {
    Bytes bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

fs::path TestFolder() {
    const fs::path folder = fs::temp_directory_path() / L"glimwell_current_frame";
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(CurrentFrameCommandsTest, SaveWritesTheScreenAsBmpFile) {
    const fs::path folder = TestFolder();
    Watch watch;
    watch.answer = (folder / L"shot.Bmp").wstring();
    SaveCurrentFrame(nullptr, watch.Ui());
    EXPECT_EQ(watch.events, (std::vector<std::string>{"snapshot", "dialog"}));  // picture first
    EXPECT_TRUE(watch.failures.empty());

    const Bytes written = FileBytes(folder / L"shot.Bmp");
    const std::size_t width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(written.size(), 54 + (width * 3 + 3) / 4 * 4 * height);
    if (width == 1920 && height == 1080) {
        EXPECT_EQ(written.size(), 6220854u);
    }
    EXPECT_EQ(written, TakeScreenSnapshot());  // the test screen stands still

    // Saving again replaces the file.
    watch.answer = (folder / L"shot.Bmp").wstring();
    SaveCurrentFrame(nullptr, watch.Ui());
    EXPECT_EQ(FileBytes(folder / L"shot.Bmp").size(), written.size());
    fs::remove_all(folder);
}

TEST(CurrentFrameCommandsTest, CancelWritesNothingAndWriteFailuresAreReported) {
    const fs::path folder = TestFolder();
    Watch watch;
    SaveCurrentFrame(nullptr, watch.Ui());  // cancelled
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(watch.failures.empty());

    // A folder that does not exist: nothing is made.
    const std::wstring missing = (folder / L"missing" / L"shot.Bmp").wstring();
    watch.answer = missing;
    SaveCurrentFrame(nullptr, watch.Ui());
    ASSERT_EQ(watch.failures.size(), 1u);
    EXPECT_NE(watch.failures[0].find(missing), std::wstring::npos);  // the path, then the reason
    EXPECT_GT(watch.failures[0].size(), missing.size() + 10);
    EXPECT_TRUE(fs::is_empty(folder));
}

// The picture is written beside the chosen file and renamed over it: an old picture of that
// name stays whole until the new one is complete, and a rename that fails (the old file open
// in a viewer, read-only: here through the FileMoves seam, since Wine's renames never fail so)
// keeps the new picture under its temporary name, which the message gives.
TEST(CurrentFrameCommandsTest, AnOldPictureSurvivesAndARenameThatFailsKeepsTheNewOne) {
    struct HeldOpen : FileMoves {
        std::error_code Move(const fs::path&, const fs::path&, bool) const override {
            return std::error_code(ERROR_SHARING_VIOLATION, std::system_category());
        }
    } heldOpen;
    const fs::path folder = TestFolder();
    const fs::path old = folder / L"old.Bmp";
    { std::ofstream(old) << "earlier picture"; }
    Watch watch;
    watch.answer = old.wstring();
    CurrentFrameUi ui = watch.Ui();
    ui.moves = &heldOpen;
    SaveCurrentFrame(nullptr, ui);
    EXPECT_EQ(fs::file_size(old), 15u);
    const fs::path kept = folder / L"old.Bmp.partial";
    EXPECT_EQ(FileBytes(kept), TakeScreenSnapshot());
    ASSERT_EQ(watch.failures.size(), 1u);
    EXPECT_NE(watch.failures[0].find(kept.wstring()), std::wstring::npos);
    EXPECT_NE(watch.failures[0].find(old.wstring()), std::wstring::npos);

    // With the system's rename the new picture takes the old one's place, and nothing else stays.
    fs::remove(kept);
    watch.failures.clear();
    SaveCurrentFrame(nullptr, watch.Ui());
    EXPECT_TRUE(watch.failures.empty());
    EXPECT_EQ(FileBytes(old), TakeScreenSnapshot());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(CurrentFrameCommandsTest, EmptySnapshotIsRefusedBeforeAnyDialogOrFile) {
    const fs::path folder = TestFolder();
    const fs::path existing = folder / L"earlier.Bmp";
    { std::ofstream(existing) << "earlier picture"; }
    Watch watch;
    watch.answer = existing.wstring();
    CurrentFrameUi ui = watch.Ui();
    ui.takeSnapshot = [&] {
        watch.events.push_back("snapshot");
        return Bytes{};
    };
    SaveCurrentFrame(nullptr, ui);
    EXPECT_EQ(watch.events, std::vector<std::string>{"snapshot"});  // no dialog
    EXPECT_EQ(watch.failures.size(), 1u);
    EXPECT_EQ(fs::file_size(existing), 15u);  // the chosen file is not emptied
    fs::remove_all(folder);
}

TEST(CurrentFrameCommandsTest, CopySoundsOnlyWhenTheClipboardTookThePicture) {
    Watch watch;
    EXPECT_TRUE(CopyCurrentFrame(ClipboardTools(), nullptr, watch.Ui()));
    EXPECT_EQ(watch.events, (std::vector<std::string>{"snapshot", "sound"}));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP info{};
    const bool described = bitmap && GetObjectW(bitmap, sizeof info, &info) == sizeof info;
    CloseClipboard();
    ASSERT_TRUE(described);
    EXPECT_EQ(info.bmWidth, GetSystemMetrics(SM_CXSCREEN));

    // Another thread holds the clipboard open: false and no sound.
    watch.events.clear();
    ScopedKernelHandle opened(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        const bool open = OpenClipboard(owner);
        SetEvent(opened.Get());
        WaitForSingleObject(release.Get(), 10000);
        if (open) CloseClipboard();
        DestroyWindow(owner);
    });
    WaitForSingleObject(opened.Get(), 10000);
    EXPECT_FALSE(CopyCurrentFrame(ClipboardTools(), nullptr, watch.Ui()));
    SetEvent(release.Get());
    holder.join();
    EXPECT_EQ(watch.events, std::vector<std::string>{"snapshot"});
}

}  // namespace
}  // namespace glimwell
