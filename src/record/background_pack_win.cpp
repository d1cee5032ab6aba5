// The worker of a background pack and the calling thread's wait with message dispatch.
#include "record/background_pack_win.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/wait_pumping_win.h"
#include "platform/win_handles.h"

namespace glimwell {

namespace {
constexpr DWORD kProgressStepMs = 50;  // the bar moves this often; the window answers at once
}  // namespace

Failure PackFolderInBackground(const std::filesystem::path& source, const std::filesystem::path& archive,
                                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    ScopedKernelHandle finished(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<std::uint64_t> done{0}, total{0};
    Failure result;
    auto pack = [&] {
        ZipPacker packer;
        packer.SetByteProgress([&](std::uint64_t d, std::uint64_t t) {
            total.store(t, std::memory_order_relaxed);
            done.store(d, std::memory_order_relaxed);
        });
        try {
            result = packer.PackFolder(source, archive);
        } catch (const std::bad_alloc&) {
            result = {std::make_error_code(std::errc::not_enough_memory), archive};
        } catch (const std::exception&) {
            result = {std::make_error_code(std::errc::io_error), archive};
        }
    };
    if (!finished) {
        pack();  // no event to wait on: pack here, as the only way left
        return result;
    }
    std::thread worker([&] {
        pack();
        SetEvent(finished.Get());
    });
    HANDLE handles[] = {finished.Get()};
    bool dispatching = true;
    while (true) {
        const DWORD woke = MsgWaitForMultipleObjects(1, handles, FALSE, kProgressStepMs,
                                                     dispatching ? QS_ALLINPUT : 0);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
        if (woke == WAIT_OBJECT_0 + 1 && dispatching) dispatching = PumpPendingMessages();
        if (progress) progress(done.load(std::memory_order_relaxed), total.load(std::memory_order_relaxed));
    }
    worker.join();
    if (progress) progress(done.load(), total.load());
    return result;
}

}  // namespace glimwell
