// TimerRecordingView: the window side of a recording in the benchmarks, played as the main
// window plays it: a message-only window whose timer drives the recording controller's ticks,
// and whose messages the benchmarks send to see how quickly the GUI thread answers. For a
// comparison it can also run the timer as recordings did before it ticked on every clock tick:
// once per frame period, whatever interval the controller asks for.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "record/recording_controller.h"
#include "record/recording_view.h"

namespace glimwell::bench {

class TimerRecordingView final : public RecordingView {
public:
    enum class Timer { AsAsked, OncePerPeriod };

    TimerRecordingView(int frameRate, int preset, Timer timer = Timer::AsAsked) : timer_(timer) {
        settings_.frameRate = frameRate;
        settings_.preset = preset;
        WNDCLASSW cls{};
        cls.lpfnWndProc = Proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"GlimwellBenchRecorder";
        RegisterClassW(&cls);  // fails harmlessly when a previous view registered it
        window_ = CreateWindowW(cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TimerRecordingView() override { DestroyWindow(window_); }
    TimerRecordingView(const TimerRecordingView&) = delete;
    TimerRecordingView& operator=(const TimerRecordingView&) = delete;

    void Drive(RecordingController& controller) { controller_ = &controller; }
    // Rings where the mouse is pressed, as the settings' check box asks.
    void HighlightClicks(bool on) { settings_.highlightClicks = on; }
    HWND Handle() const { return window_; }
    // Timer ticks handled so far.
    long Ticks() const { return ticks_; }

    RecordingSettings ReadRecordingSettings() const override { return settings_; }
    void ShowRecordingState(RecordingState) override {}
    void SetRecordingTimer(unsigned milliseconds) override {
        if (milliseconds && timer_ == Timer::OncePerPeriod) milliseconds = 1000 / settings_.frameRate;
        if (milliseconds) SetCoalescableTimer(window_, kTimerId, milliseconds, nullptr, TIMERV_NO_COALESCING);
        else KillTimer(window_, kTimerId);
    }
    void ReportStartFailure(const Failure& failure) override {
        std::printf("recording cannot start: %ls\n", ReasonText(failure.code).c_str());
    }
    void ReportTickFailure(TickFailure) override { std::printf("a frame was lost\n"); }

private:
    static constexpr UINT_PTR kTimerId = 1;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TimerRecordingView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && wParam == kTimerId && self && self->controller_) {
            ++self->ticks_;
            self->controller_->CaptureTick();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    Timer timer_;
    RecordingSettings settings_;
    RecordingController* controller_ = nullptr;
    HWND window_ = nullptr;
    long ticks_ = 0;
};

}  // namespace glimwell::bench
