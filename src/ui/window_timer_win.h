// A window timer with a settable period: 0 stops it. Ticks arrive as OnTimer(id) of the window.
// An exact timer asks the system not to put its ticks together with other timers' (Windows
// may otherwise delay the ticks of a program whose windows are hidden, to save power).
#pragma once

#include <windows.h>

namespace glimwell {

class WindowTimer {
public:
    enum class Coalescing { Allowed, Exact };

    WindowTimer(HWND window, UINT_PTR id, Coalescing coalescing = Coalescing::Allowed)
        : window_(window), id_(id), coalescing_(coalescing) {}
    ~WindowTimer() { SetPeriod(0); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // Starts or restarts the timer with `milliseconds`; 0 stops it.
    void SetPeriod(UINT milliseconds) {
        if (milliseconds == 0) {
            if (period_ != 0 && IsWindow(window_)) KillTimer(window_, id_);
            period_ = 0;
        } else if (coalescing_ == Coalescing::Exact
                       ? SetCoalescableTimer(window_, id_, milliseconds, nullptr, TIMERV_NO_COALESCING)
                       : SetTimer(window_, id_, milliseconds, nullptr)) {
            period_ = milliseconds;
        }
    }
    UINT Period() const { return period_; }
    UINT_PTR Id() const { return id_; }

private:
    HWND window_;
    UINT_PTR id_;
    Coalescing coalescing_;
    UINT period_ = 0;
};

}  // namespace glimwell
