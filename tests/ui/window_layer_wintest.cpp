// The window layer against real windows: message unpacking, layouts with tab pages and
// group boxes, the menu model, the canvas and pumping waits.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/canvas_win.h"
#include "ui/controls_win.h"
#include "ui/layout_win.h"
#include "ui/menu_model_win.h"
#include "ui/trace_win.h"
#include "ui/wait_pumping_win.h"
#include "ui/window_timer_win.h"
#include "ui/window_win.h"

namespace glimwell {
namespace {

// Timer id whose OnTimer throws after counting the tick, so every tick both raises the count and
// is expected to leave exactly one trace line once the window layer catches the exception.
constexpr UINT_PTR kThrowingTimer = 7;

// Records what the window layer passes to each overridden handler, so tests check message
// unpacking by reading these fields after sending or pumping messages.
class TestWindow : public Window {
public:
    // Builds a top-level window at (10, 10) with the given outer size and returns
    // CreateWindowFrom's result, which every test asserts before using Handle().
    bool Create(int width = 400, int height = 300) {
        WindowOptions options;
        options.className = L"GlimwellLayerTestWindow";
        options.caption = L"测试";
        options.x = 10;
        options.y = 10;
        options.width = width;
        options.height = height;
        return CreateWindowFrom(options);
    }
    // Filled by Build with this window's handle; tests look controls, ids and canvases up through
    // it by row name.
    Layout layout;
    // Every OnCommand id in arrival order; the layout test reads back() for the latest click.
    std::vector<int> commands;
    // Client width and height from the latest OnSize, compared with GetClientRect after showing.
    SIZE lastSize{};
    int timerTicks = 0;
    // Returned from OnClose; false must keep the window alive through WM_CLOSE.
    bool closeAllowed = true;
    bool destroyed = false;

protected:
    void OnSize(int w, int h) override { lastSize = {w, h}; }
    void OnTimer(UINT_PTR id) override {
        ++timerTicks;
        if (id == kThrowingTimer) throw std::runtime_error("handler failure");
    }
    // Only the id is kept; the notification code and source handle are dropped.
    void OnCommand(int id, int, HWND) override { commands.push_back(id); }
    bool OnClose() override { return closeAllowed; }
    void OnDestroy() override { destroyed = true; }
};

// Runs the message loop for the given time so timers and posted messages are delivered on this
// thread.
void Pump(int milliseconds) { WaitPumping(milliseconds); }

// Global because the trace sink is a plain function with no context; each user clears it before
// installing KeepTrace.
std::vector<std::wstring> traced;
void KeepTrace(std::wstring_view line) { traced.emplace_back(line); }

// Converts the control's screen rectangle to the reference's client coordinates, so placements can
// be checked wherever the top-level window lands on screen.
POINT PlaceIn(HWND control, HWND reference) {
    RECT place{};
    GetWindowRect(control, &place);
    POINT corner{place.left, place.top};
    ScreenToClient(reference, &corner);
    return corner;
}

TEST(WindowTest, UnpacksMessagesAndSurvivesThrowingHandler) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    ShowWindow(window.Handle(), SW_SHOW);  // a top-level window learns its size when shown
    RECT client{};
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(window.lastSize.cx, client.right);
    EXPECT_EQ(window.lastSize.cy, client.bottom);

    WindowTimer timer(window.Handle(), kThrowingTimer);
    traced.clear();
    // The previous sink is kept and restored so later traces do not land in traced.
    const TraceSink before = SetTraceSink(KeepTrace);
    timer.SetPeriod(20);
    Pump(150);
    // Stopped before the sink is restored, so the tick count and the trace count cover the same
    // ticks and can be compared exactly.
    timer.SetPeriod(0);
    SetTraceSink(before);
    EXPECT_GE(window.timerTicks, 2);  // the exception was caught and the timer went on
    ASSERT_EQ(traced.size(), static_cast<std::size_t>(window.timerTicks));  // each one left a trace
    EXPECT_NE(traced[0].find(L"handler failure"), std::wstring::npos);
    const int ticks = window.timerTicks;
    // If period 0 had not stopped the timer, this 80 ms pump would add ticks.
    Pump(80);
    EXPECT_EQ(window.timerTicks, ticks);  // period 0 stopped it

    window.closeAllowed = false;
    // Sent rather than posted, so OnClose has run when SendMessageW returns.
    SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window.Handle()));
    window.closeAllowed = true;
    SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(window.destroyed);
    EXPECT_FALSE(window.Exists());
}

// Rows name their parent, and each parent row comes before its children; the tab row's two
// captions give pages 0 and 1, which children pick with page.
const ControlRow kTestLayout[] = {
    {.kind = ControlKind::TabControl, .name = L"选择夹_外", .x = 5, .y = 5, .width = 380, .height = 250,
     .text = L"第一|第二"},
    {.kind = ControlKind::GroupBox, .name = L"分组框_甲", .parent = L"选择夹_外", .page = 0, .x = 20, .y = 40,
     .width = 200, .height = 150, .text = L"甲"},
    {.kind = ControlKind::Edit, .name = L"编辑框_数", .parent = L"分组框_甲", .x = 10, .y = 20, .width = 60,
     .height = 20, .text = L"8", .style = ES_NUMBER, .maxLength = 2, .spinMin = 1, .spinMax = 25},
    {.kind = ControlKind::RadioButton, .name = L"单选框_一", .parent = L"分组框_甲", .x = 10, .y = 50, .width = 80,
     .height = 20, .text = L"一"},
    {.kind = ControlKind::RadioButton, .name = L"单选框_二", .parent = L"分组框_甲", .x = 10, .y = 80, .width = 80,
     .height = 20, .text = L"二", .checked = true},
    {.kind = ControlKind::Button, .name = L"按钮_乙", .parent = L"选择夹_外", .page = 1, .x = 30, .y = 60,
     .width = 80, .height = 24, .text = L"乙"},
    {.kind = ControlKind::Frame, .name = L"外形框_丙", .x = 5, .y = 260, .width = 100, .height = 30},
    {.kind = ControlKind::Canvas, .name = L"画板_丁", .parent = L"外形框_丙", .x = 2, .y = 3, .width = 300,
     .height = 200},
};

TEST(LayoutTest, PlacesControlsThroughPagesAndGroupBoxes) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(window.layout.Build(window.Handle(), kTestLayout));
    // Build is asserted before any lookup, since Get and IdOf read what it made.
    ASSERT_EQ(window.layout.Dpi(), 96);  // the test prefix runs at 96 DPI, so places are unscaled
    HWND tab = window.layout.Get(L"选择夹_外");
    HWND edit = window.layout.Get(L"编辑框_数");
    ASSERT_TRUE(tab && edit);
    // An unknown name yields nullptr rather than failing.
    EXPECT_EQ(window.layout.Get(L"没有"), nullptr);

    // Group box children sit at box place + own place, in the tab control's coordinates.
    const POINT editPlace = PlaceIn(edit, tab);
    // The group box sits at (20, 40) in the tab and the edit at (10, 20) in the box, so 20 + 10 =
    // 30 and 40 + 20 = 60.
    EXPECT_EQ(editPlace.x, 30);
    EXPECT_EQ(editPlace.y, 60);
    const POINT buttonPlace = PlaceIn(window.layout.Get(L"按钮_乙"), tab);
    // The button sits directly on page 1 at (30, 60), so no box offset is added.
    EXPECT_EQ(buttonPlace.x, 30);
    EXPECT_EQ(buttonPlace.y, 60);
    // The canvas row names the frame as parent, so its (2, 3) is measured in the frame.
    const POINT canvasPlace = PlaceIn(window.layout.Get(L"画板_丁"), window.layout.Get(L"外形框_丙"));
    EXPECT_EQ(canvasPlace.x, 2);
    EXPECT_EQ(canvasPlace.y, 3);

    // Edit options: the limit and the up/down range.
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 2);
    EXPECT_EQ(ControlText(edit), L"8");
    EXPECT_TRUE(IsChecked(window.layout.Get(L"单选框_二")));
    EXPECT_FALSE(IsChecked(window.layout.Get(L"单选框_一")));

    // Only the selected page is visible; selecting the other tab swaps them.
    ShowWindow(window.Handle(), SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_FALSE(IsWindowVisible(window.layout.Get(L"按钮_乙")));
    // TabCtrl_SetCurSel sends no TCN_SELCHANGE itself, so the test hands the notification to the
    // owning window, which must route it to the layout.
    TabCtrl_SetCurSel(tab, 1);
    // NMHDR fields in order: source handle, its control id, and the notification code.
    NMHDR change{tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(window.Handle(), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
    EXPECT_FALSE(IsWindowVisible(edit));
    EXPECT_TRUE(IsWindowVisible(window.layout.Get(L"按钮_乙")));

    // A click inside a page reaches the window that owns the layout, with the layout's id.
    SendMessageW(window.layout.Get(L"按钮_乙"), BM_CLICK, 0, 0);
    ASSERT_FALSE(window.commands.empty());
    EXPECT_EQ(window.commands.back(), window.layout.IdOf(L"按钮_乙"));
    // The radio buttons form one group: clicking the first clears the second.
    TabCtrl_SetCurSel(tab, 0);
    SendMessageW(window.Handle(), WM_NOTIFY, change.idFrom, reinterpret_cast<LPARAM>(&change));
    // Clicking the first radio clears the second, so both rows form one group.
    SendMessageW(window.layout.Get(L"单选框_一"), BM_CLICK, 0, 0);
    EXPECT_TRUE(IsChecked(window.layout.Get(L"单选框_一")));
    EXPECT_FALSE(IsChecked(window.layout.Get(L"单选框_二")));
}

TEST(CanvasTest, ShowsBackgroundAndWrittenText) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(window.layout.Build(window.Handle(), kTestLayout));
    Canvas* canvas = window.layout.CanvasOf(L"画板_丁");
    ASSERT_NE(canvas, nullptr);
    // Only canvas rows get a Canvas; a frame row gives nullptr.
    EXPECT_EQ(window.layout.CanvasOf(L"外形框_丙"), nullptr);
    // Nothing drawn yet: no picture is kept; the first drawing makes one of the client size.
    canvas->SetFillColor(RGB(0, 0, 0));
    EXPECT_EQ(canvas->BufferWidth(), 0);

    // A 20 x 10 red picture as background: red inside it, fill colour outside.
    ScopedGetDc screen(nullptr);
    ScopedBitmap picture(CreateCompatibleBitmap(screen.Get(), 20, 10));
    {
        // Inner scope deselects the bitmap and frees the memory DC before the bitmap is handed
        // over, since a bitmap cannot stay selected in one DC while used in another.
        ScopedMemoryDc dc(CreateCompatibleDC(screen.Get()));
        ScopedSelectObject select(dc.Get(), picture.Get());
        RECT all{0, 0, 20, 10};
        ScopedBrush red(CreateSolidBrush(RGB(255, 0, 0)));
        FillRect(dc.Get(), &all, red.Get());
    }
    canvas->SetBackground(std::move(picture));
    // The buffer width matches the canvas row's 300 at 96 DPI.
    ASSERT_EQ(canvas->BufferWidth(), 300);
    // (5, 5) lies inside the 20 x 10 picture, (25, 5) outside it where the black fill shows.
    EXPECT_EQ(GetPixel(canvas->BufferDc(), 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas->BufferDc(), 25, 5), RGB(0, 0, 0));

    canvas->SetTextColor(RGB(255, 255, 255));
    canvas->SetTextPosition(40, 40);
    canvas->WriteText(L"测试文字 ABC");
    int lit = 0;  // glyphs may be smoothed, so count every pixel that is no longer black
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 140; ++x) lit += GetPixel(canvas->BufferDc(), x, y) != RGB(0, 0, 0);
    // The sampled area is 100 x 20 = 2000 pixels; more than 40 changed pixels shows text was
    // drawn.
    EXPECT_GT(lit, 40);
    // Clear removes the text at (45, 45) but keeps the background picture at (5, 5).
    canvas->Clear();
    EXPECT_EQ(GetPixel(canvas->BufferDc(), 45, 45), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(canvas->BufferDc(), 5, 5), RGB(255, 0, 0));

    int pressedX = -1;
    canvas->onLeftButtonDown = [&](int x, int) { pressedX = x; };
    // MAKELPARAM puts x = 12 in the low word and y = 7 in the high word; the handler must receive
    // the unpacked x.
    SendMessageW(canvas->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 7));
    EXPECT_EQ(pressedX, 12);
}

// Ids start at 1 because 0 marks a separator row in the menu table.
enum : UINT { kOpen = 1, kSave, kStart, kStop, kPause, kResume, kRestore, kTrayExit };

// Rows give popup caption, command id, text, then shown and enabled flags: Stop and Resume start
// hidden, Pause starts grayed, and an id-0 row is a separator.
const MenuEntry kTestMenu[] = {
    {L"文件(&F)", kOpen, L"打开"},
    {L"文件(&F)", kSave, L"保存"},
    {L"控制(&C)", kStart, L"开始"},
    {L"控制(&C)", kStop, L"停止", false},
    {L"控制(&C)", kPause, L"暂停", true, false},
    {L"控制(&C)", kResume, L"继续", false},
    {L"托盘", kRestore, L"还原"},
    {L"托盘", 0},
    {L"托盘", kTrayExit, L"退出"},
};

// Item ids by position; a separator reports 0.
std::vector<UINT> ItemIds(HMENU menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

TEST(MenuModelTest, ShowsAndHidesItemsAtTheirPlaces) {
    TestWindow window;
    ASSERT_TRUE(window.Create());
    MenuModel menu;
    // Popups named in the second argument are built but kept off the menu bar, so the bar holds
    // two.
    ASSERT_TRUE(menu.Build(kTestMenu, {L"托盘"}));
    ASSERT_TRUE(menu.AttachTo(window.Handle()));
    EXPECT_EQ(GetMenuItemCount(menu.Bar()), 2);  // the tray popup is off the bar
    HMENU control = menu.Popup(L"控制(&C)");
    EXPECT_EQ(ItemIds(control), (std::vector<UINT>{kStart, kPause}));
    EXPECT_EQ(GetMenuState(control, kPause, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

    // Each step: the commands shown/hidden, then the item order expected.
    struct Step { std::vector<std::pair<UINT, bool>> changes; std::vector<UINT> expected; };
    // A shown item returns at its table place, not at the end; step four shows Start ahead of Stop
    // and Pause, following table order, and step five shows that repeated show or hide calls
    // change nothing.
    const Step steps[] = {
        {{{kStop, true}, {kStart, false}}, {kStop, kPause}},
        {{{kPause, false}, {kResume, true}}, {kStop, kResume}},
        {{{kPause, true}, {kResume, false}}, {kStop, kPause}},
        {{{kStart, true}}, {kStart, kStop, kPause}},
        {{{kStart, true}, {kStop, false}, {kStop, false}}, {kStart, kPause}},  // repeats change nothing
    };
    for (const Step& step : steps) {
        for (auto [id, shown] : step.changes) menu.Show(id, shown);
        EXPECT_EQ(ItemIds(control), step.expected);
    }
    // Enabled state set while hidden holds when the item comes back.
    menu.Show(kPause, false);
    menu.Enable(kPause, true);
    menu.Show(kPause, true);
    EXPECT_EQ(GetMenuState(control, kPause, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_TRUE(menu.IsShown(kPause));
    EXPECT_FALSE(menu.IsShown(kResume));
    EXPECT_EQ(ItemIds(menu.Popup(L"托盘")), (std::vector<UINT>{kRestore, 0, kTrayExit}));
    // Position 1 of the tray popup is the separator from the id-0 row.
    EXPECT_EQ(GetMenuState(menu.Popup(L"托盘"), 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
}

// WM_APP increments the int whose address sits in the window's user data, so that pointer must be
// set before any WM_APP arrives.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WaitPumpingTest, DispatchesMessagesWhileWaiting) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = CountingProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"GlimwellPumpTest";
    RegisterClassW(&cls);
    // HWND_MESSAGE makes a message-only window that gets posted messages without ever being shown.
    HWND window = CreateWindowW(cls.lpszClassName, L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, cls.hInstance,
                                nullptr);
    ASSERT_TRUE(window);
    int dispatched = 0;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dispatched));
    // Posted before the wait, so only WaitPumping's dispatching can deliver it.
    PostMessageW(window, WM_APP, 0, 0);
    const DWORD start = GetTickCount();
    WaitPumping(200);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(dispatched, 1);
    // 180 rather than 200 allows for GetTickCount's coarse resolution; the wait must not return as
    // soon as the message is handled, and the 1000 ms bound catches a hang.
    EXPECT_GE(elapsed, 180u);
    EXPECT_LT(elapsed, 1000u);
    DestroyWindow(window);
}

}  // namespace
}  // namespace glimwell
