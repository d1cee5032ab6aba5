// The low-level mouse hook's thread and the queue of presses it fills.
#include "record/click_hook_win.h"

#include <atomic>

#include "platform/win_handles.h"

namespace glimwell {

namespace {

// The hook procedure has no context of its own: the one hook of the process is found here.
std::atomic<ClickHook*> activeHook{nullptr};

}  // namespace

bool ClickHook::Start(std::function<std::int64_t()> clockMs) {
    if (Running()) return true;
    ClickHook* expected = nullptr;
    if (!activeHook.compare_exchange_strong(expected, this)) return false;
    clockMs_ = std::move(clockMs);
    ScopedKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready) {
        activeHook = nullptr;
        return false;
    }
    bool hooked = false;
    thread_ = std::thread([this, event = ready.Get(), &hooked] { Run(event, &hooked); });
    WaitForSingleObject(ready.Get(), INFINITE);
    if (!hooked) {
        thread_.join();
        activeHook = nullptr;
        return false;
    }
    return true;
}

void ClickHook::Run(HANDLE ready, bool* hooked) {
    MSG message;
    // The thread's message queue exists before Stop can post to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    threadId_ = GetCurrentThreadId();
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, HookProc, GetModuleHandleW(nullptr), 0);
    *hooked = hook != nullptr;
    SetEvent(ready);
    if (!hook) return;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UnhookWindowsHookEx(hook);
}

void ClickHook::Stop() {
    if (!Running()) return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    activeHook = nullptr;
    std::lock_guard lock(mutex_);
    clicks_.clear();
}

std::vector<Click> ClickHook::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(clicks_, {});
}

LRESULT CALLBACK ClickHook::HookProc(int code, WPARAM message, LPARAM data) {
    ClickHook* hook = activeHook.load();
    if (code == HC_ACTION && hook &&
        (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_XBUTTONDOWN)) {
        const auto& info = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
        // The middle and side buttons take the left button's colour: two colours stay easy to
        // tell apart.
        const Click click{info.pt.x, info.pt.y, message == WM_RBUTTONDOWN ? ClickButton::Right : ClickButton::Left,
                          hook->clockMs_ ? hook->clockMs_() : 0};
        try {
            std::lock_guard lock(hook->mutex_);
            hook->clicks_.push_back(click);
        } catch (...) {
            // A press that cannot be queued is not shown; the hook must pass it on regardless.
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace glimwell
