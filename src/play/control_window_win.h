// ControlWindow: the small, slightly transparent window beside the player with the Play, Pause
// and Stop buttons; the program's progress line is drawn along the bottom of the Pause button.
// Below them a seek bar with the range marked for export as a band under its track, the time
// ("00:12:05 / 01:00:00") and the speed; its tooltip lists the player's keys.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/layout_win.h"
#include "ui/subclass_link_win.h"
#include "platform/win_handles.h"
#include "ui/window_win.h"
#include "play/progress_strip_win.h"
#include "play/playback_state.h"

namespace glimwell {

inline constexpr wchar_t kControlCaption[] = L"控制窗口";
inline constexpr wchar_t kPlayButton[] = L"按钮_播放";
inline constexpr wchar_t kPauseButton[] = L"按钮_暂停";
inline constexpr wchar_t kStopButton[] = L"按钮_停止";
inline constexpr wchar_t kSeekBar[] = L"滑块_进度";
inline constexpr wchar_t kTimeText[] = L"标签_时间";
inline constexpr wchar_t kSpeedText[] = L"标签_速度";

// The player's keys, as the control window's tooltip lists them.
inline constexpr wchar_t kPlayerKeysTip[] =
    L"空格: 播放/暂停\r\n"
    L"← / →: 后退/前进 5 秒\r\n"
    L"Shift+← / Shift+→: 暂停时逐帧\r\n"
    L"Home / End: 第一帧/最后一帧\r\n"
    L"↑ / ↓: 速度 0.25x - 4x\r\n"
    L"1: 原始大小    F: 适合窗口\r\n"
    L"I / O: 选择范围的第一帧/最后一帧\r\n"
    L"X: 清除选择范围\r\n"
    L"M: 静音/恢复声音";

class ControlWindow : public Window {
public:
    ControlWindow(PlaybackState& state, ProgressStrip& strip);
    ~ControlWindow() override;

    // Makes the window hidden, owned by `owner`; it becomes layered, clears the loaded flag and
    // binds the progress line to its Pause button at 0 per cent while it is made.
    bool Create(HWND owner);

    const Layout& Controls() const { return layout_; }

    // The seek bar's range (the frames counted so far) and place (0-based frame), the time and
    // the speed texts.
    void ShowPosition(std::int64_t frame, std::int64_t frames);
    void ShowTime(const std::wstring& text);
    void ShowSpeed(const std::wstring& text);
    // The band under the seek bar: frames `first` to `last` (inclusive) of `frames`; none when
    // `first` > `last`.
    void ShowSelection(std::int64_t first, std::int64_t last, std::int64_t frames);
    // Where the band is drawn, in client pixels; empty while no range is shown.
    RECT SelectionBand() const;
    // True while the user drags the seek bar's thumb.
    bool Dragging() const { return dragging_; }

    // What the three buttons do; set by the player.
    std::function<void()> onPlay, onPause, onStop;
    // The seek bar moved by the user: the frame, and whether the move is final (false while
    // the thumb is dragged).
    std::function<void(std::int64_t frame, bool final)> onSeek;

protected:
    bool OnCreate() override;
    void OnCommand(int id, int notifyCode, HWND control) override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnPaint(HDC dc, const RECT& area) override;

private:
    // The strip under the seek bar's track where the band lies, in client pixels, and the x of
    // a frame's place in it.
    RECT BandStrip() const;
    void AddTooltip();
    void OnSeekBarMessage(LinkMessage& message);

    PlaybackState& state_;
    ProgressStrip& strip_;
    Layout layout_;
    HWND tooltip_ = nullptr;  // destroyed with the window that owns it
    bool dragging_ = false;
    std::wstring timeText_, speedText_;
    std::int64_t selectionFirst_ = 0, selectionLast_ = -1, selectionFrames_ = 0;
    SubclassLink<ControlWindow, &ControlWindow::OnSeekBarMessage> seekBarLink_;
};

}  // namespace glimwell
