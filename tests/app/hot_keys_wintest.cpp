// The hot-key page of the main window: key capture from real key presses, the "设置" button,
// and WM_HOTKEY running the command that the control menu offers in each recording state.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/hot_key_table_win.h"
#include "app/main_window_layout_win.h"
#include "app/main_window_win.h"
#include "app/menu_commands.h"
#include "ui/controls_win.h"
#include "ui/layout_win.h"
#include "ui/wait_pumping_win.h"

namespace glimwell {
namespace {

// A main window with a hot-key table and recording fakes; notices are counted, not shown.
struct Fixture {
    TrayIcon tray{[](DWORD, const NOTIFYICONDATAW&) { return true; }};
    struct : CaptureSource {
        Failure Prepare(const CaptureOptions&) override { return {}; }
        FrameJob CaptureJob() override { return {}; }
        void ResetReference() override {}
        void Release() override {}
    } capturer;
    // The recording file, in memory: how often it was written.
    struct : RecordingFileStandIn {
        int writes = 0;
        void AppendFrame(Bytes) override {}
        bool BeginRecording() override { return true; }
        void WriteRecording() override { ++writes; }
    } file;
    CommonDialogs dialogs;
    HotKeyTable hotKeys;
    std::vector<std::wstring> notices;
    std::vector<bool> successes;
    std::unique_ptr<MainWindow> window;

    Fixture() {
        MainWindowHooks hooks;
        hooks.proposeFileName = [](const std::wstring&) { return std::wstring(L"录像1"); };
        hooks.takeSnapshot = [] { return ScopedBitmap(); };
        MainWindowServices services{tray, capturer, dialogs};
        services.recordingStandIn = &file;
        services.hotKeys = &hotKeys;
        window = std::make_unique<MainWindow>(services, hooks);
        EXPECT_TRUE(window->Create());
        if (HotKeyPage* page = window->HotKeys())
            page->showNotice = [this](std::wstring_view text, bool success) {
                notices.emplace_back(text);
                successes.push_back(success);
            };
    }
    ~Fixture() {
        window.reset();
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    }
    HWND Control(const wchar_t* name) const { return window->Controls().Get(name); }
    void ClickSet() { SendMessageW(Control(kSetHotKeysButton), BM_CLICK, 0, 0); }
    // Fills a set's boxes as a key press would.
    void SetKeys(int set, int keyCode, int modifierState) {
        ASSERT_TRUE(window->HotKeys()->OnKeyPressed(set, keyCode, modifierState));
    }
};

// Presses the keys in order and lets them go in reverse order, then lets the messages arrive.
void PressKeys(std::initializer_list<WORD> keyCodes) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD key, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    for (WORD key : keyCodes) add(key, 0);
    for (auto key = std::rbegin(keyCodes); key != std::rend(keyCodes); ++key) add(*key, KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    WaitPumping(150);
}

bool KeyFree(UINT modifiers, UINT keyCode) {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const bool free = RegisterHotKey(probe, 0x7000, modifiers, keyCode);
    if (free) UnregisterHotKey(probe, 0x7000);
    DestroyWindow(probe);
    return free;
}

TEST(HotKeyPageTest, KeyBoxCapturesRealKeyPresses) {
    Fixture f;
    HWND box = f.Control(kKeyCodeEdit1);
    SetForegroundWindow(f.window->Handle());
    TabCtrl_SetCurSel(f.Control(kRecordTab), kHotKeyPage);
    ShowSelectedTabPage(f.Control(kRecordTab));
    SetFocus(box);
    SetChecked(f.Control(kAltCheck1), true);

    PressKeys({VK_SHIFT});  // alone: swallowed
    EXPECT_EQ(ControlText(box), L"");
    EXPECT_TRUE(IsChecked(f.Control(kAltCheck1)));
    EXPECT_FALSE(IsChecked(f.Control(kShiftCheck1)));

    PressKeys({VK_CONTROL, VK_SHIFT, VK_F5});
    EXPECT_EQ(ControlText(box), L"116");
    EXPECT_TRUE(IsChecked(f.Control(kCtrlCheck1)));
    EXPECT_TRUE(IsChecked(f.Control(kShiftCheck1)));
    EXPECT_FALSE(IsChecked(f.Control(kAltCheck1)));
    EXPECT_EQ(GetFocus(), box);  // no menu bar took the keys

    PressKeys({VK_MENU, 'A'});  // Alt combinations arrive as system keys
    EXPECT_EQ(ControlText(box), L"65");
    EXPECT_TRUE(IsChecked(f.Control(kAltCheck1)));
    EXPECT_FALSE(IsChecked(f.Control(kCtrlCheck1)));
    EXPECT_EQ(ControlText(f.Control(kKeyCodeEdit2)), L"");  // the other set is untouched
}

TEST(HotKeyPageTest, SetReportsSuccessOnlyWhenBothSetsAreRegistered) {
    Fixture f;
    // No key chosen: nothing registered, and both sets are named.
    f.ClickSet();
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_FALSE(f.successes[0]);
    EXPECT_NE(f.notices[0].find(L"开始/结束：没有选择按键"), std::wstring::npos) << f.notices[0];
    EXPECT_NE(f.notices[0].find(L"暂停/继续：没有选择按键"), std::wstring::npos) << f.notices[0];

    // Ctrl+F9 for start/stop and Shift+F9 for pause/continue: one key code, two hot keys.
    f.SetKeys(1, VK_F9, 1);
    f.SetKeys(2, VK_F9, 2);
    f.ClickSet();
    EXPECT_EQ(f.notices.back(), L"设置成功！");
    EXPECT_TRUE(f.successes.back());
    EXPECT_FALSE(KeyFree(MOD_CONTROL, VK_F9));
    EXPECT_FALSE(KeyFree(MOD_SHIFT, VK_F9));
    // Twice without changes: both keep working.
    f.ClickSet();
    EXPECT_TRUE(f.successes.back());
    EXPECT_FALSE(KeyFree(MOD_CONTROL, VK_F9));
    EXPECT_FALSE(KeyFree(MOD_SHIFT, VK_F9));

    // A key that another window holds: that set is named with the system's reason, and the
    // key it replaced is given up all the same.
    HWND holder = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(RegisterHotKey(holder, 1, MOD_SHIFT | MOD_ALT, VK_F11));
    f.SetKeys(2, VK_F11, 2 | 4);
    f.ClickSet();
    DestroyWindow(holder);
    EXPECT_FALSE(f.successes.back());
    const std::wstring& report = f.notices.back();
    EXPECT_NE(report.find(L"暂停/继续："), std::wstring::npos) << report;
    EXPECT_EQ(report.find(L"开始/结束："), std::wstring::npos) << report;
    EXPECT_GT(report.size(), std::wstring(L"以下快捷键没有设置成功：\r\n暂停/继续：").size()) << report;
    EXPECT_TRUE(KeyFree(MOD_SHIFT, VK_F9));
    EXPECT_FALSE(KeyFree(MOD_CONTROL, VK_F9));

    // The same key for both sets: set 2 gets it, set 1 is refused and named.
    f.SetKeys(1, VK_F6, 1 | 4);
    f.SetKeys(2, VK_F6, 1 | 4);
    f.ClickSet();
    EXPECT_FALSE(f.successes.back());
    EXPECT_NE(f.notices.back().find(L"开始/结束："), std::wstring::npos) << f.notices.back();
    EXPECT_EQ(f.notices.back().find(L"暂停/继续："), std::wstring::npos) << f.notices.back();
}

TEST(HotKeyPageTest, ReplacedKeyNoLongerActsAndAHeldKeyActsOnce) {
    Fixture f;
    f.SetKeys(1, VK_F7, 1 | 4);
    f.SetKeys(2, VK_F6, 1 | 4);
    f.ClickSet();
    ASSERT_TRUE(f.successes.back());
    const WPARAM oldStartStopId = 2;  // set 2 is registered first
    f.SetKeys(1, VK_F8, 1 | 4);
    f.ClickSet();
    ASSERT_TRUE(f.successes.back());
    EXPECT_TRUE(KeyFree(MOD_CONTROL | MOD_ALT, VK_F7));

    // The old key, pressed or still queued, does nothing.
    PressKeys({VK_CONTROL, VK_MENU, VK_F7});
    SendMessageW(f.window->Handle(), WM_HOTKEY, oldStartStopId, 0);
    EXPECT_EQ(f.window->Recording().State(), RecordingState::Idle);

    // The new key, held through keyboard repeats, starts once; pressed again, it stops.
    std::vector<INPUT> held;
    auto add = [&](WORD key, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = flags;
        held.push_back(input);
    };
    add(VK_CONTROL, 0);
    add(VK_MENU, 0);
    for (int repeat = 0; repeat < 5; ++repeat) add(VK_F8, 0);
    SendInput(static_cast<UINT>(held.size()), held.data(), sizeof(INPUT));
    WaitPumping(300);
    held.clear();
    add(VK_F8, KEYEVENTF_KEYUP);
    add(VK_MENU, KEYEVENTF_KEYUP);
    add(VK_CONTROL, KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(held.size()), held.data(), sizeof(INPUT));
    WaitPumping(150);
    EXPECT_EQ(f.window->Recording().State(), RecordingState::Recording);
    EXPECT_EQ(f.file.writes, 0);
    PressKeys({VK_CONTROL, VK_MENU, VK_F8});
    EXPECT_EQ(f.window->Recording().State(), RecordingState::Idle);
    EXPECT_EQ(f.file.writes, 1);
}

TEST(HotKeyPageTest, HotKeyRunsTheCommandOfTheRecordingState) {
    Fixture f;
    f.SetKeys(1, VK_F8, 1 | 2 | 4);
    f.SetKeys(2, VK_F10, 1 | 2 | 4);
    f.ClickSet();
    ASSERT_EQ(f.hotKeys.Registrations(), 2);
    const WPARAM pauseKey = 1, startStopKey = 2;  // set 2 is registered first

    using S = RecordingState;
    struct Case {
        S before;
        WPARAM key;
        S after;
        int writes;
    };
    const Case cases[] = {
        {S::Idle, pauseKey, S::Idle, 0},  // pause/continue while idle does nothing
        {S::Idle, startStopKey, S::Recording, 0},
        {S::Recording, pauseKey, S::Paused, 0},
        {S::Paused, pauseKey, S::Recording, 0},
        {S::Recording, startStopKey, S::Idle, 1},
        {S::Idle, startStopKey, S::Recording, 1},
        {S::Recording, pauseKey, S::Paused, 1},
        {S::Paused, startStopKey, S::Idle, 2},  // stop while paused writes the file
    };
    for (const Case& c : cases) {
        ASSERT_EQ(f.window->Recording().State(), c.before);
        SendMessageW(f.window->Handle(), WM_HOTKEY, c.key, 0);
        EXPECT_EQ(f.window->Recording().State(), c.after) << static_cast<int>(c.before) << " " << c.key;
        EXPECT_EQ(f.file.writes, c.writes);
    }
}

}  // namespace
}  // namespace glimwell
