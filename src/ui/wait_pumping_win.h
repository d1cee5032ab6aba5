// Waiting without freezing the windows: the calling thread keeps dispatching its messages.
#pragma once

#include <functional>

namespace glimwell {

// Waits `milliseconds` on a one-shot waitable timer; each time messages arrive meanwhile,
// dispatches all pending messages of the calling thread, then waits on. A WM_QUIT seen
// meanwhile is posted again for the outer loop.
void WaitPumping(unsigned milliseconds);

// Dispatches every message pending for the calling thread; false when it met WM_QUIT, which
// is posted again for the outer loop.
bool PumpPendingMessages();

// Runs `work` on a worker thread and returns when it has ended. Meanwhile the calling thread
// dispatches its messages and calls `tick` (when given) every few tens of milliseconds. A
// WM_QUIT met meanwhile is posted again and the wait goes on without dispatching. What `work`
// throws is thrown again on the calling thread.
void RunInBackground(const std::function<void()>& work, const std::function<void()>& tick = {});

}  // namespace glimwell
