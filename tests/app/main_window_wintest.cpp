// The main window against real windows: the control menu in each recording state, the
// frame-rate box, the duplicate check path, size handling, closing and the creation values.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window_layout_win.h"
#include "app/main_window_win.h"
#include "platform/executable_folder_win.h"
#include "app/menu_commands.h"
#include "ui/controls_win.h"
#include "platform/system_error_win.h"
#include "ui/wait_pumping_win.h"
#include "format/frame_format.h"
#include "support/frame_store.h"

namespace glimwell {
namespace {

// Every tick one small region, without touching the screen; Prepare gives `failure`.
struct FakeCapture : CaptureSource {
    Failure failure;
    Failure Prepare(const CaptureOptions&) override { return failure; }
    FrameJob CaptureJob() override {
        FrameJob job;
        job.regions.push_back({0, 0, 1, 1, Bytes(4, 0x40)});
        return job;
    }
    void ResetReference() override {}
    void Release() override {}
};

// A main window with the program-wide objects it needs and recording fakes.
struct Fixture {
    bool trayShown;  // what the fake shell answers to adding the icon
    std::mutex shellMutex;
    std::vector<std::pair<DWORD, HICON>> shellCalls;  // from the GUI thread and the blink worker
    TrayIcon tray{[this](DWORD message, const NOTIFYICONDATAW& data) {
        std::lock_guard lock(shellMutex);
        shellCalls.emplace_back(message, data.hIcon);
        return message != NIM_ADD || trayShown;
    }};
    FakeCapture capturer;
    // The recording file, in memory: how often it was written and how many frames it had then.
    struct : RecordingFileStandIn {
        FrameStore frames;
        int writes = 0;
        std::size_t delimitersAtWrite = 0;
        void AppendFrame(Bytes frame) override { frames.AppendFrame(std::move(frame)); }
        bool BeginRecording() override { return true; }
        void WriteRecording() override {
            ++writes;
            delimitersAtWrite = SplitAt(frames.View(), FrameDelimiter).size();
            frames.Clear();
        }
    } file;
    CommonDialogs dialogs;
    MainWindowHooks hooks;
    std::unique_ptr<MainWindow> window;

    explicit Fixture(bool shellTakesTheIcon = true) : trayShown(shellTakesTheIcon) {
        hooks.proposeFileName = [](const std::wstring&) { return std::wstring(L"录像1"); };
        Remake();
    }
    // A new main window (not yet created) with the hooks as they are now.
    void Remake() {
        MainWindowServices services{tray, capturer, dialogs};
        services.recordingStandIn = &file;
        window = std::make_unique<MainWindow>(services, hooks);
    }
    // Destroying the main window posts WM_QUIT, which would end the next test's waits early.
    ~Fixture() {
        window.reset();
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    }
    HWND Control(const wchar_t* name) const { return window->Controls().Get(name); }
};

// The look of the control menu and the rest of the window in one state.
struct Look {
    bool startShown, stopShown, pauseShown, pauseEnabled, resumeShown, settingsEnabled;
    UINT timerPeriod;
};

Look LookOf(Fixture& f) {
    MenuModel& menu = f.window->Menu();
    // The visible menu must agree with the model.
    HMENU control = menu.Popup(L"控制(&C)");
    std::vector<UINT> shown;
    for (int i = 0; i < GetMenuItemCount(control); ++i) shown.push_back(GetMenuItemID(control, i));
    auto has = [&](UINT id) { return std::find(shown.begin(), shown.end(), id) != shown.end(); };
    EXPECT_EQ(has(kCommandStartRecording), menu.IsShown(kCommandStartRecording));
    EXPECT_EQ(has(kCommandPauseRecording), menu.IsShown(kCommandPauseRecording));
    const bool pauseEnabled = has(kCommandPauseRecording) &&
                              !(GetMenuState(control, kCommandPauseRecording, MF_BYCOMMAND) & MF_GRAYED);
    return {has(kCommandStartRecording), has(kCommandStopRecording), has(kCommandPauseRecording), pauseEnabled,
            has(kCommandResumeRecording), IsWindowEnabled(f.Control(kModeTab)) != FALSE,
            f.window->RecordingTimerPeriod()};
}

constexpr Look kIdle{true, false, true, false, false, true, 0};
constexpr Look kRecording{false, true, true, true, false, false, RecordingController::kTimerIntervalMs};
constexpr Look kPaused{false, true, false, false, true, false, 0};

bool operator==(const Look& a, const Look& b) {
    return a.startShown == b.startShown && a.stopShown == b.stopShown && a.pauseShown == b.pauseShown &&
           a.pauseEnabled == b.pauseEnabled && a.resumeShown == b.resumeShown &&
           a.settingsEnabled == b.settingsEnabled && a.timerPeriod == b.timerPeriod;
}

TEST(MainWindowTest, ControlMenuFollowsTheRecordingState) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    EXPECT_TRUE(LookOf(f) == kIdle);

    struct Step { UINT command; Look look; RecordingState state; };
    const Step steps[] = {
        {kCommandStartRecording, kRecording, RecordingState::Recording},
        {kCommandPauseRecording, kPaused, RecordingState::Paused},
        {kCommandResumeRecording, kRecording, RecordingState::Recording},
        {kCommandStopRecording, kIdle, RecordingState::Idle},
        {kCommandStartRecording, kRecording, RecordingState::Recording},
        {kCommandPauseRecording, kPaused, RecordingState::Paused},
        {kCommandStopRecording, kIdle, RecordingState::Idle},  // pause, then stop
        {kCommandStartRecording, kRecording, RecordingState::Recording},
    };
    int step = 0;
    for (const Step& s : steps) {
        f.window->RunCommand(s.command);
        EXPECT_TRUE(LookOf(f) == s.look) << "step " << step;
        EXPECT_EQ(f.window->Recording().State(), s.state) << "step " << step;
        ++step;
    }
    EXPECT_EQ(f.file.writes, 2);
    f.window->RunCommand(kCommandStopRecording);
}

// The texts of a message box's static controls, joined.
std::wstring MessageBoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM into) -> BOOL {
            wchar_t className[16]{}, buffer[512]{};
            GetClassNameW(child, className, 16);
            if (lstrcmpiW(className, L"Static") == 0 && GetWindowTextW(child, buffer, 512) > 0)
                *reinterpret_cast<std::wstring*>(into) += buffer;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

TEST(MainWindowTest, ACaptureThatCannotStartShowsTheSystemsReason) {
    Fixture f;
    f.capturer.failure = SystemFailure(ERROR_ACCESS_DENIED, {});
    ASSERT_TRUE(f.window->Create());
    std::wstring shown;
    std::thread answer([&shown] {
        for (int i = 0; i < 200; ++i) {
            // The box is answered once it shows its text.
            HWND box = FindWindowW(L"#32770", nullptr);
            if (box && IsWindowVisible(box) && !(shown = MessageBoxText(box)).empty()) {
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(50);
        }
    });
    f.window->RunCommand(kCommandStartRecording);
    answer.join();
    EXPECT_EQ(shown, L"无法开始录制：" + SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(f.window->Recording().State(), RecordingState::Idle);
    EXPECT_TRUE(LookOf(f) == kIdle);
}

TEST(MainWindowTest, TicksAppendOneDelimiterEachAndPauseLeavesNoGap) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    SetControlText(f.Control(kFrameRateEdit), L"25");  // 40 ms ticks
    f.window->RunCommand(kCommandStartRecording);
    WaitPumping(300);
    f.window->RunCommand(kCommandPauseRecording);
    const int ticksBeforePause = f.window->Recording().Controller().Ticks();
    WaitPumping(200);
    EXPECT_EQ(f.window->Recording().Controller().Ticks(), ticksBeforePause);  // no ticks while paused
    f.window->RunCommand(kCommandResumeRecording);
    WaitPumping(200);
    const int ticks = f.window->Recording().Controller().Ticks();
    f.window->RunCommand(kCommandStopRecording);
    EXPECT_GT(ticksBeforePause, 2);
    EXPECT_GT(ticks, ticksBeforePause);
    // One delimiter per tick: SplitAt gives one piece per delimiter, each the fake frame.
    EXPECT_EQ(f.file.delimitersAtWrite, static_cast<std::size_t>(ticks));

    // Stopping before the first tick writes an empty store.
    f.window->RunCommand(kCommandStartRecording);
    f.window->RunCommand(kCommandStopRecording);
    EXPECT_EQ(f.file.delimitersAtWrite, 0u);
    EXPECT_EQ(f.file.writes, 2);
}

TEST(MainWindowTest, FrameRateBoxNeverKeepsAValueOutsideItsRange) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    int beeps = 0;
    f.window->Settings().onFrameRateCorrected = [&] { ++beeps; };
    EXPECT_EQ(ControlText(f.Control(kFrameRateEdit)), L"8");
    struct Case { const wchar_t* typed; const wchar_t* kept; int beeps; };
    const Case cases[] = {{L"", L"1", 1}, {L"0", L"1", 1}, {L"99", L"25", 1}, {L"30", L"25", 1}, {L"12", L"12", 0}};
    for (const Case& c : cases) {
        beeps = 0;
        SetControlText(f.Control(kFrameRateEdit), c.typed);
        EXPECT_EQ(ControlText(f.Control(kFrameRateEdit)), c.kept) << "typed " << c.typed;
        EXPECT_EQ(beeps, c.beeps) << "typed " << c.typed;
    }
    EXPECT_EQ(f.window->Settings().FrameRate(), 12);
}

TEST(MainWindowTest, StartUpValuesSizeLimitsAndClosing) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    HWND window = f.window->Handle();
    const std::wstring folder = ExecutableFolderText();
    EXPECT_EQ(f.window->Settings().CacheFolder(), folder + L"\\TempFiles\\");
    EXPECT_EQ(f.window->Settings().SaveFolder(), folder + L"\\SaveFiles\\");
    EXPECT_EQ(f.window->Settings().FileName(), L"录像1");
    EXPECT_EQ(f.window->Settings().CompressionPreset(), 2);
    // Both sound boxes can be ticked and start unticked.
    EXPECT_TRUE(IsWindowEnabled(f.Control(kRecordSoundCheck)));
    EXPECT_TRUE(IsWindowEnabled(f.Control(kSystemSoundCheck)));
    EXPECT_EQ(SendMessageW(f.Control(kRecordSoundCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(f.Control(kSystemSoundCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 745);
    EXPECT_EQ(limits.ptMinTrackSize.y, 300);
    EXPECT_EQ(limits.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN));

    // Below an outer height of 320 the preview frame hides; taller, it fills the client area.
    HWND frame = f.Control(kPreviewFrame);
    SetWindowPos(window, nullptr, 0, 0, 760, 310, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(IsWindowVisible(frame));
    SetWindowPos(window, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(IsWindowVisible(frame));
    RECT client{}, place{};
    GetClientRect(window, &client);
    GetWindowRect(frame, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.right - place.left, client.right - 10);
    EXPECT_EQ(place.bottom, client.bottom - 5);
    GetWindowRect(f.Control(kModeTab), &place);
    EXPECT_EQ(place.right - place.left, client.right - 10);

    // The close box hides; exit destroys.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    f.window->RunCommand(kCommandExit);
    EXPECT_FALSE(IsWindow(window));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(MainWindowTest, DuplicateCheckPathJoinsAsPlainText) {
    EXPECT_EQ(DuplicateCheckPath(L"D:\\app\\SaveFiles\\", L"录像1"), L"D:\\app\\SaveFiles\\\\录像1.vx");
    EXPECT_EQ(DuplicateCheckPath(L"D:\\app\\SaveFiles", L""), L"D:\\app\\SaveFiles\\.vx");
    // The file system accepts the doubled backslash and the bare ".vx".
    const auto folder = std::filesystem::temp_directory_path() / L"glimwell-duplicate";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / L"录像1.vx") << "x";
    std::ofstream(folder / L".vx") << "x";
    const std::wstring withSlash = folder.wstring() + L"\\";
    EXPECT_NE(GetFileAttributesW(DuplicateCheckPath(withSlash, L"录像1").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW(DuplicateCheckPath(folder.wstring(), L"").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(DuplicateCheckPath(withSlash, L"录像2").c_str()), INVALID_FILE_ATTRIBUTES);
    std::filesystem::remove_all(folder);
}


// Runs `action` from a thread timer every 100 ms until it returns true: it reaches the windows
// of a modal loop (a message box, the about window, the folder browser) that the test waits in.
class WhileModal {
public:
    explicit WhileModal(std::function<bool()> action) {
        current_ = std::move(action);
        timer_ = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
            if (current_ && current_()) {
                KillTimer(nullptr, id);
                current_ = nullptr;
            }
        });
    }
    ~WhileModal() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }

private:
    static inline std::function<bool()> current_;
    UINT_PTR timer_ = 0;
};

// A top-level window of this thread with that caption (a message box, a dialog), or null.
HWND ThreadWindow(const wchar_t* caption) {
    struct Search { const wchar_t* caption; HWND found; } search{caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), [](HWND window, LPARAM data) {
        auto& s = *reinterpret_cast<Search*>(data);
        wchar_t text[64] = L"";
        GetWindowTextW(window, text, 64);
        if (IsWindowVisible(window) && (!s.caption || std::wstring(text) == s.caption)) {
            s.found = window;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A visible window of this thread owned by `owner`, or null.
HWND OwnedWindow(HWND owner) {
    struct Search { HWND owner; HWND found; } search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), [](HWND window, LPARAM data) {
        auto& s = *reinterpret_cast<Search*>(data);
        if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s.owner) {
            s.found = window;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Sends one key through the main window's message loop step, as the program's loop does.
bool PressInLoop(MainWindow& window, WPARAM key) {
    MSG msg{};
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    msg.lParam = 1;
    return window.TranslateDialogKey(msg);
}

void ShowPage(Fixture& f, int modePage, int recordPage) {
    for (auto [tab, page] : {std::pair{kModeTab, modePage}, std::pair{kRecordTab, recordPage}}) {
        TabCtrl_SetCurSel(f.Control(tab), page);
        NMHDR header{f.Control(tab), 0, static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(f.window->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
}

TEST(MainWindowKeysTest, FrameRateBoxTakesTwoTypedDigits) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    HWND box = f.Control(kFrameRateEdit);
    SetForegroundWindow(f.window->Handle());
    struct Case { const char* typed; const wchar_t* kept; };
    const Case cases[] = {{"12", L"12"}, {"25", L"25"}, {"30", L"25"}, {"0", L"1"}, {"", L"1"}};
    for (const Case& c : cases) {
        SetControlText(box, L"8");
        SetFocus(box);
        SendMessageW(box, EM_SETSEL, 0, -1);
        std::vector<INPUT> keys;
        auto add = [&](WORD key) {
            for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
                INPUT input{};
                input.type = INPUT_KEYBOARD;
                input.ki.wVk = key;
                input.ki.dwFlags = flags;
                keys.push_back(input);
            }
        };
        for (const char* digit = c.typed; *digit; ++digit) add(static_cast<WORD>(*digit));
        if (!*c.typed) add(VK_DELETE);
        SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
        WaitPumping(200);
        EXPECT_EQ(ControlText(box), c.kept) << "typed \"" << c.typed << "\"";
    }
}

TEST(MainWindowKeysTest, TabReachesEverySettingsControlAndEnterPressesThePagesButton) {
    Fixture f;
    int playbacks = 0;
    f.hooks.startPlayback = [&] { ++playbacks; };
    f.Remake();
    ASSERT_TRUE(f.window->Create());
    SetForegroundWindow(f.window->Handle());
    struct Page {
        int mode, record;
        std::vector<const wchar_t*> controls;  // in Tab order; a group of radio buttons by its checked one
        bool reminder;
    };
    const Page pages[] = {
        {kRecordingPage, kBasicPage,
         {kFileNameEdit, kDuplicateCheckButton, kCacheFolderEdit, kCacheFolderButton, kSaveFolderEdit,
          kSaveFolderButton, kFrameRateEdit, kRecordSoundCheck, kCaptureLayeredCheck, kHighlightClicksCheck, kPngRadio, kOverlayXEdit,
          kOverlayYEdit, kOverlayTextEdit},
         true},
        {kRecordingPage, kSoundPage, {kStereoCheck, kSystemSoundCheck, kMouseSoundCheck}, false},
        {kRecordingPage, kHotKeyPage,
         {kKeyCodeEdit1, kShiftCheck1, kCtrlCheck1, kAltCheck1, kKeyCodeEdit2, kShiftCheck2, kCtrlCheck2,
          kAltCheck2, kSetHotKeysButton},
         false},
        {kPlaybackPage, kBasicPage, {kPlayFileEdit, kBrowsePlayButton, kStartPlayButton, kExportButton}, false},
    };
    for (const Page& page : pages) {
        ShowPage(f, page.mode, page.record);
        EXPECT_EQ(IsWindowVisible(f.Control(kHotKeyReminderLabel)) != FALSE, page.reminder);
        SetFocus(f.window->Handle());
        std::vector<HWND> reached;
        for (std::size_t i = 0; i < page.controls.size(); ++i) {
            EXPECT_TRUE(PressInLoop(*f.window, VK_TAB));
            reached.push_back(GetFocus());
        }
        for (std::size_t i = 0; i < page.controls.size(); ++i)
            EXPECT_EQ(reached[i], f.Control(page.controls[i])) << "control " << i << " of page " << page.mode << "/"
                                                               << page.record;
        // Once round, Tab comes back to the first control.
        PressInLoop(*f.window, VK_TAB);
        EXPECT_EQ(GetFocus(), reached.front());
    }

    // Passing through changed no setting: the compression preset is still the balanced one.
    EXPECT_EQ(f.window->Settings().CompressionPreset(), 2);

    // Enter: "开始播放" on the playback page (the focus in the path box); "设置" on the hot-key
    // page; nothing on the basic page. Esc does nothing in the main window.
    SetFocus(f.Control(kPlayFileEdit));
    EXPECT_TRUE(PressInLoop(*f.window, VK_RETURN));
    EXPECT_EQ(playbacks, 1);
    ShowPage(f, kRecordingPage, kBasicPage);
    SetFocus(f.Control(kFileNameEdit));
    EXPECT_TRUE(PressInLoop(*f.window, VK_RETURN));
    EXPECT_TRUE(PressInLoop(*f.window, VK_ESCAPE));
    EXPECT_EQ(playbacks, 1);
    EXPECT_TRUE(IsWindowVisible(f.window->Handle()));

    // Ctrl+Tab walks the four pages and puts the focus on the page's first control.
    ShowPage(f, kRecordingPage, kBasicPage);
    BYTE state[256], withControl[256];
    GetKeyboardState(state);
    std::copy(std::begin(state), std::end(state), withControl);
    withControl[VK_CONTROL] = 0x80;
    SetKeyboardState(withControl);
    for (const wchar_t* first : {kStereoCheck, kKeyCodeEdit1, kPlayFileEdit, kFileNameEdit}) {
        EXPECT_TRUE(PressInLoop(*f.window, VK_TAB));
        EXPECT_EQ(GetFocus(), f.Control(first));
    }
    SetKeyboardState(state);
}

TEST(MainWindowKeysTest, EscClosesTheAboutWindow) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    bool pressed = false;
    WhileModal escape([&] {
        HWND about = ThreadWindow(L"关于");
        if (!about) return false;
        PostMessageW(about, WM_KEYDOWN, VK_ESCAPE, 1);
        pressed = true;
        return true;
    });
    f.window->RunCommand(kCommandAbout);  // returns when the about window has closed
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ThreadWindow(L"关于"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(f.window->Handle()));
}

TEST(MainWindowTest, CommandChosenDuringCreationRunsAfterIt) {
    Fixture f;
    bool existedAfterExit = false;
    f.hooks.takeSnapshot = [&] {
        // The snapshot is taken inside the creation handler: "退出(&E)" chosen now must wait.
        SendMessageW(f.window->Handle(), WM_COMMAND, kCommandExit, 0);
        existedAfterExit = IsWindow(f.window->Handle()) != FALSE;
        return ScopedBitmap();
    };
    f.Remake();
    ASSERT_TRUE(f.window->Create());
    EXPECT_TRUE(existedAfterExit);
    HWND window = f.window->Handle();
    EXPECT_TRUE(f.tray.Shown());  // creation went on to the tray icon
    MSG quit{};
    const bool ended = [&] {
        for (int i = 0; i < 50 && IsWindow(window); ++i) WaitPumping(20);
        return !IsWindow(window);
    }();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
}

TEST(MainWindowTest, WithoutTheTrayIconTheWindowMinimisesInsteadOfHiding) {
    Fixture f(false);
    ASSERT_TRUE(f.window->Create());
    HWND window = f.window->Handle();
    EXPECT_FALSE(f.tray.Shown());
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_RESTORE);
    f.window->RunCommand(kCommandMinimizeToTray);  // no message: nothing went to the tray
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsIconic(window));
}

TEST(MainWindowTest, SettingsPanelDialogs) {
    Fixture f;
    ASSERT_TRUE(f.window->Create());
    HWND window = f.window->Handle();

    // The folder picker is modal over the main window; cancelled, the box keeps its folder.
    const std::wstring cacheFolder = f.window->Settings().CacheFolder();
    bool ownerDisabled = false;
    {
        WhileModal cancel([&] {
            HWND browser = OwnedWindow(window);
            if (!browser) return false;
            ownerDisabled = !IsWindowEnabled(window);
            PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        f.window->Settings().ChooseFolder(true);
    }
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(f.window->Settings().CacheFolder(), cacheFolder);

    // The duplicate check, both answers of "文件已存在": Yes takes the proposed name, No keeps it.
    const auto folder = std::filesystem::temp_directory_path() / L"glimwell-duplicate-answers";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / L"旧.vx") << "x";
    f.window->Settings().SetSaveFolder(folder.wstring());
    for (const auto& [answer, name] : {std::pair{IDNO, L"旧"}, std::pair{IDYES, L"录像1"}}) {
        f.window->Settings().SetFileName(L"旧");
        WhileModal reply([answer = answer] {
            HWND box = ThreadWindow(L"提示");
            if (!box) return false;
            PostMessageW(box, WM_COMMAND, answer, 0);
            return true;
        });
        f.window->Settings().CheckDuplicate();
        EXPECT_EQ(f.window->Settings().FileName(), name);
    }
    std::filesystem::remove_all(folder);

    // The sound boxes reach the recording's settings as they stand at Start.
    SendMessageW(f.Control(kStereoCheck), BM_CLICK, 0, 0);
    SendMessageW(f.Control(kSystemSoundCheck), BM_CLICK, 0, 0);
    EXPECT_TRUE(f.window->Settings().StereoSound());
    EXPECT_TRUE(f.window->Settings().RecordSystemSound());
    EXPECT_FALSE(f.window->Settings().RecordSound());
}

TEST(MainWindowTest, TrayMenuCommandsAndTheBlinkWhileRecording) {
    Fixture f;
    // The test program carries no icon of its own: one for the tray, before the icon is added.
    f.hooks.takeSnapshot = [&] {
        SendMessageW(f.window->Handle(), WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(LoadIconW(nullptr, IDI_APPLICATION)));
        return ScopedBitmap();
    };
    f.Remake();
    ASSERT_TRUE(f.window->Create());
    ASSERT_TRUE(f.tray.Data().hIcon);
    HWND window = f.window->Handle();
    auto modifies = [&] {
        std::lock_guard lock(f.shellMutex);
        std::vector<HICON> icons;
        for (const auto& [message, icon] : f.shellCalls)
            if (message == NIM_MODIFY) icons.push_back(icon);
        return icons;
    };

    // Recording blinks the icon: dark every other step.
    f.window->RunCommand(kCommandStartRecording);
    WaitPumping(1200);
    EXPECT_TRUE(f.tray.BlinkRunning());
    const std::vector<HICON> blinking = modifies();
    EXPECT_NE(std::find(blinking.begin(), blinking.end(), nullptr), blinking.end());
    // Paused, the blink ends with the icon shown.
    f.window->RunCommand(kCommandPauseRecording);
    WaitPumping(700);
    EXPECT_FALSE(f.tray.BlinkRunning());
    ASSERT_FALSE(modifies().empty());
    EXPECT_NE(modifies().back(), nullptr);
    f.window->RunCommand(kCommandStopRecording);

    // "还原窗口(&R)" shows the hidden window; "退出(&E)" of the tray menu ends it.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessageW(window, WM_COMMAND, kCommandRestoreWindow, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(window, WM_COMMAND, kCommandTrayExit, 0);
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace glimwell
