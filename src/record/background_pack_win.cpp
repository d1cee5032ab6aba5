// The recording file's archive packed on a worker while the calling thread dispatches its messages.
#include "record/background_pack_win.h"

#include <atomic>

#include "ui/wait_pumping_win.h"

namespace glimwell {

namespace {

// Runs one packing call of `packer` on a worker, with the byte progress handed to the calling thread.
Failure PackInBackground(const std::function<Failure(ZipPacker&)>& pack, const std::filesystem::path& archive,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    // The packer's progress callback stores these on the worker and report reads them on the
    // calling thread, each value alone, so one report may pair a done from one update with a total
    // from another.
    std::atomic<std::uint64_t> done{0}, total{0};
    Failure result;
    auto report = [&] {
        if (progress) progress(done.load(std::memory_order_relaxed), total.load(std::memory_order_relaxed));
    };
    // The worker is the only writer of result, which is returned once RunInBackground comes back;
    // report is handed over as the calling thread's progress callback.
    RunInBackground(
        [&] {
            ZipPacker packer;
            packer.SetByteProgress([&](std::uint64_t d, std::uint64_t t) {
                total.store(t, std::memory_order_relaxed);
                done.store(d, std::memory_order_relaxed);
            });
            // A thrown std::bad_alloc becomes not_enough_memory and any other std::exception
            // becomes io_error, both naming the archive; anything else is not caught here.
            try {
                result = pack(packer);
            } catch (const std::bad_alloc&) {
                result = {std::make_error_code(std::errc::not_enough_memory), archive};
            } catch (const std::exception&) {
                result = {std::make_error_code(std::errc::io_error), archive};
            }
        },
        report);
    // One more report after the worker ends, so the caller sees the counts of the last update.
    report();
    return result;
}

}  // namespace

Failure PackFolderInBackground(const std::filesystem::path& source, const std::filesystem::path& archive,
                                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    // Each overload wraps its ZipPacker call in a lambda, so both share one worker, progress and
    // exception path.
    return PackInBackground([&](ZipPacker& packer) { return packer.PackFolder(source, archive); }, archive, progress);
}

Failure PackFolderInBackground(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names,
                               const std::filesystem::path& archive,
                               const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    return PackInBackground([&](ZipPacker& packer) { return packer.PackFiles(folder, names, archive); }, archive,
                            progress);
}

}  // namespace glimwell
