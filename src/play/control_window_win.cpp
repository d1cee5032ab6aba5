// ControlWindow: layout, layering, the button clicks, the seek bar and the tooltip.
#include "play/control_window_win.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <array>

#include "ui/dpi_scale.h"

namespace glimwell {

namespace {

constexpr wchar_t kControlWindowClass[] = L"GlimwellControlWindow";
// The buttons' row takes the first 82 pixels; the seek bar, the selection band and the time line
// come below.
constexpr int kControlWidth = 250, kControlHeight = 82 + 58;
// The selection band: this high (96-DPI pixels) right under the seek bar, and never narrower
// than kBandMinWidth, so a range of one frame still shows.
constexpr int kBandHeight = 4, kBandMinWidth = 3;
// Slightly transparent, so the picture under it stays visible.
constexpr BYTE kControlAlpha = 220;
// The track bar counts in int: one step per frame, up to a frame count far beyond any recording.
constexpr std::int64_t kSeekSteps = 1 << 30;

using K = ControlKind;
constexpr std::array kControlLayout = {
    ControlRow{.kind = K::Button, .name = kPlayButton, .x = 8, .y = 17, .width = 56, .height = 31, .text = L"播放"},
    ControlRow{.kind = K::Button, .name = kPauseButton, .x = 88, .y = 17, .width = 56, .height = 31, .text = L"暂停"},
    ControlRow{.kind = K::Button, .name = kStopButton, .x = 168, .y = 17, .width = 56, .height = 31, .text = L"停止"},
    ControlRow{.kind = K::Slider, .name = kSeekBar, .x = 2, .y = 54, .width = 228, .height = 24},
    ControlRow{.kind = K::Label, .name = kTimeText, .x = 8, .y = 86, .width = 150, .height = 16, .text = L"00:00 / 00:00"},
    ControlRow{.kind = K::Label, .name = kSpeedText, .x = 168, .y = 86, .width = 56, .height = 16, .text = L"1x"},
};

}  // namespace

ControlWindow::ControlWindow(PlaybackState& state, ProgressStrip& strip) : state_(state), strip_(strip) {}

ControlWindow::~ControlWindow() { Destroy(); }

bool ControlWindow::Create(HWND owner) {
    const int dpi = SystemDpi();
    WindowOptions options;
    options.className = kControlWindowClass;
    options.caption = kControlCaption;
    options.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    options.width = ScaleForDpi(kControlWidth, dpi);
    options.height = ScaleForDpi(kControlHeight, dpi);
    options.parent = owner;
    return CreateWindowFrom(options);
}

bool ControlWindow::OnCreate() {
    if (!layout_.Build(Handle(), kControlLayout)) return false;
    // WS_EX_LAYERED alone: the window's other extended styles are dropped on purpose.
    SetWindowLongPtrW(Handle(), GWL_EXSTYLE, WS_EX_LAYERED);
    SetLayeredWindowAttributes(Handle(), 0, kControlAlpha, LWA_ALPHA);
    state_.loaded = false;
    strip_.Bind(layout_.Get(kPauseButton));
    strip_.Draw(0);
    SendMessageW(layout_.Get(kSeekBar), TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(layout_.Get(kSeekBar), TBM_SETRANGEMAX, TRUE, 0);
    seekBarLink_.Install(layout_.Get(kSeekBar), *this);
    AddTooltip();
    return true;
}

// A press on the seek bar beside its thumb seeks to the place pressed, as media players do (the
// bar alone would move a page towards it, a twentieth of an hour-long recording); a press on the
// thumb stays the bar's own, to drag it.
void ControlWindow::OnSeekBarMessage(LinkMessage& message) {
    if (message.message != WM_LBUTTONDOWN) return;
    HWND bar = message.window;
    RECT channel{}, thumb{};
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    const auto first = static_cast<LONG>(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0));
    const auto last = static_cast<LONG>(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0));
    // The thumb's middle runs from half a thumb inside one end of the channel to the other.
    const LONG half = (thumb.right - thumb.left) / 2;
    const LONG left = channel.left + half, right = channel.right - half;
    if (PtInRect(&thumb, at) || right <= left || last <= first) return;
    const LONG step = first + MulDiv(std::clamp(at.x, left, right) - left, last - first, right - left);
    SendMessageW(bar, TBM_SETPOS, TRUE, step);
    if (onSeek) onSeek(step, true);
    message.Answer();
}

// One tool over the whole client area and one per control, so the keys show wherever the
// pointer rests.
void ControlWindow::AddTooltip() {
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!tooltip_) return;
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, ScaleForDpi(320, SystemDpi()));
    SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 20000);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = Handle();
    tool.lpszText = const_cast<wchar_t*>(kPlayerKeysTip);
    GetClientRect(Handle(), &tool.rect);
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    for (const wchar_t* name : {kPlayButton, kPauseButton, kStopButton, kSeekBar, kTimeText, kSpeedText}) {
        TTTOOLINFOW child{};
        child.cbSize = sizeof child;
        child.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
        child.hwnd = Handle();
        child.uId = reinterpret_cast<UINT_PTR>(layout_.Get(name));
        child.lpszText = const_cast<wchar_t*>(kPlayerKeysTip);
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&child));
    }
}

void ControlWindow::ShowPosition(std::int64_t frame, std::int64_t frames) {
    HWND bar = layout_.Get(kSeekBar);
    if (!bar || dragging_) return;
    const std::int64_t last = std::min<std::int64_t>(std::max<std::int64_t>(frames - 1, 0), kSeekSteps);
    if (SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) != last) {
        SendMessageW(bar, TBM_SETRANGEMAX, FALSE, static_cast<LPARAM>(last));
        SendMessageW(bar, TBM_SETPAGESIZE, 0, static_cast<LPARAM>(std::max<std::int64_t>(last / 20, 1)));
    }
    const std::int64_t step = std::min(frame, kSeekSteps);
    if (SendMessageW(bar, TBM_GETPOS, 0, 0) != step) SendMessageW(bar, TBM_SETPOS, TRUE, static_cast<LPARAM>(step));
}

RECT ControlWindow::BandStrip() const {
    HWND bar = layout_.Get(kSeekBar);
    RECT strip{};
    if (!bar) return strip;
    RECT place{}, channel{}, thumb{};
    GetWindowRect(bar, &place);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // The thumb's middle runs from half a thumb inside one end of the channel to the other:
    // the band lines up with the frames the thumb shows.
    const LONG half = (thumb.right - thumb.left) / 2;
    strip.left = place.left + channel.left + half;
    strip.right = std::max(strip.left + 1, place.left + channel.right - half);
    strip.top = place.bottom;
    strip.bottom = place.bottom + ScaleForDpi(kBandHeight, SystemDpi());
    return strip;
}

RECT ControlWindow::SelectionBand() const {
    RECT band{};
    if (selectionFirst_ > selectionLast_ || selectionFrames_ <= 0) return band;
    band = BandStrip();
    const LONG width = band.right - band.left;
    const std::int64_t last = std::max<std::int64_t>(selectionFrames_ - 1, 1);
    const auto at = [&](std::int64_t frame) {
        return band.left + static_cast<LONG>(std::clamp<std::int64_t>(frame, 0, last) * width / last);
    };
    band.left = at(selectionFirst_);
    band.right = at(selectionLast_);
    const LONG minWidth = ScaleForDpi(kBandMinWidth, SystemDpi());
    if (band.right - band.left < minWidth) {
        band.left = (band.left + band.right - minWidth) / 2;
        band.right = band.left + minWidth;
    }
    return band;
}

void ControlWindow::ShowSelection(std::int64_t first, std::int64_t last, std::int64_t frames) {
    if (first == selectionFirst_ && last == selectionLast_ && frames == selectionFrames_) return;
    RECT old = SelectionBand();
    selectionFirst_ = first;
    selectionLast_ = last;
    selectionFrames_ = frames;
    if (!Exists()) return;
    InvalidateRect(Handle(), &old, TRUE);
    RECT now = SelectionBand();
    InvalidateRect(Handle(), &now, TRUE);
}

// The band in the system's highlight colour, which follows the high-contrast themes.
void ControlWindow::OnPaint(HDC dc, const RECT&) {
    const RECT band = SelectionBand();
    if (band.right > band.left) FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void ControlWindow::ShowTime(const std::wstring& text) {
    if (text == timeText_) return;
    timeText_ = text;
    SetWindowTextW(layout_.Get(kTimeText), text.c_str());
}

void ControlWindow::ShowSpeed(const std::wstring& text) {
    if (text == speedText_) return;
    speedText_ = text;
    SetWindowTextW(layout_.Get(kSpeedText), text.c_str());
}

bool ControlWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HWND bar = layout_.Get(kSeekBar);
    if (message != WM_HSCROLL || !bar || reinterpret_cast<HWND>(lParam) != bar) return false;
    const int code = LOWORD(wParam);
    if (code == TB_ENDTRACK && !dragging_) {
        result = 0;
        return true;  // the end of a key or click move, already reported
    }
    const bool final = code != TB_THUMBTRACK;
    dragging_ = code == TB_THUMBTRACK;
    const auto step = static_cast<std::int64_t>(SendMessageW(bar, TBM_GETPOS, 0, 0));
    if (onSeek) onSeek(step, final);
    result = 0;
    return true;
}

void ControlWindow::OnCommand(int id, int notifyCode, HWND control) {
    if (!control || notifyCode != BN_CLICKED) return;
    const std::function<void()>* action = nullptr;
    if (id == layout_.IdOf(kPlayButton)) action = &onPlay;
    else if (id == layout_.IdOf(kPauseButton)) action = &onPause;
    else if (id == layout_.IdOf(kStopButton)) action = &onStop;
    if (action && *action) (*action)();
}

// The strip must not keep drawing through a handle that may be reused by another window.
void ControlWindow::OnDestroy() { strip_.Release(); }

}  // namespace glimwell
