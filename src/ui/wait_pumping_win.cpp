// WaitPumping: waitable timer plus MsgWaitForMultipleObjects.
#include "ui/wait_pumping_win.h"

#include <windows.h>

#include <exception>
#include <thread>

#include "platform/win_handles.h"

namespace glimwell {

bool PumpPendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void WaitPumping(unsigned milliseconds) {
    ScopedKernelHandle timer(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    if (!timer) return;
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns units
    if (!SetWaitableTimer(timer.Get(), &due, 0, nullptr, nullptr, FALSE)) return;
    HANDLE handles[] = {timer.Get()};
    while (true) {
        const DWORD woke = MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE,
                                                     QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) return;  // the timer fired, or the wait failed
        if (!PumpPendingMessages()) return;  // the program is ending: stop waiting
    }
}

namespace {
constexpr DWORD kTickStepMs = 50;  // `tick` runs this often; messages are answered at once
}  // namespace

void RunInBackground(const std::function<void()>& work, const std::function<void()>& tick) {
    ScopedKernelHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!finished) {
        work();  // no event to wait on: work here, as the only way left
        return;
    }
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        SetEvent(finished.Get());
    });
    HANDLE handles[] = {finished.Get()};
    bool dispatching = true;
    while (true) {
        const DWORD woke = MsgWaitForMultipleObjects(1, handles, FALSE, kTickStepMs,
                                                     dispatching ? QS_ALLINPUT : 0);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        if (woke == WAIT_OBJECT_0 + 1 && dispatching) dispatching = PumpPendingMessages();
        if (tick) tick();
    }
    worker.join();
    if (thrown) std::rethrow_exception(thrown);
}

}  // namespace glimwell
