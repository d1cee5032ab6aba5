// ClickHook: collects the presses of the mouse buttons anywhere on the desktop while a recording
// highlights clicks. A low-level mouse hook runs on a thread of its own (the hook is called on
// the thread that set it, which must pump messages; the window's thread may be busy encoding or
// writing), stamps each press with the recording's clock and queues it for the next tick.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "record/click_rings.h"

namespace glimwell {

class ClickHook {
public:
    ClickHook() = default;
    ~ClickHook() { Stop(); }
    ClickHook(const ClickHook&) = delete;
    ClickHook& operator=(const ClickHook&) = delete;

    // Sets the hook on its thread; `clockMs` stamps the presses. False when the system refused
    // the hook (nothing is collected then). One hook at a time in the process.
    bool Start(std::function<std::int64_t()> clockMs);
    // Removes the hook and ends its thread; may run twice.
    void Stop();
    bool Running() const { return thread_.joinable(); }

    // The presses since the last call, oldest first.
    std::vector<Click> Take();

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM message, LPARAM data);
    void Run(HANDLE ready, bool* hooked);

    std::function<std::int64_t()> clockMs_;
    std::thread thread_;
    DWORD threadId_ = 0;
    std::mutex mutex_;
    std::vector<Click> clicks_;
};

}  // namespace glimwell
