// WriteAll: WriteFile in DWORD-sized steps.
#include "platform/write_all_win.h"

#include <algorithm>

namespace glimwell {

namespace {
// 64 MB steps fit easily in a DWORD, so the cast of each step cannot truncate.
constexpr std::size_t kWriteStep = 64u << 20;
}

DWORD WriteAll(HANDLE file, ByteView bytes, std::size_t* written) {
    std::size_t done = 0;
    DWORD error = ERROR_SUCCESS;
    while (done < bytes.size()) {
        const DWORD step = static_cast<DWORD>(std::min(bytes.size() - done, kWriteStep));
        DWORD stepDone = 0;
        if (!WriteFile(file, bytes.data() + done, step, &stepDone, nullptr)) {
            error = GetLastError();
            break;
        }
        if (stepDone == 0) {
            error = ERROR_WRITE_FAULT;
            break;
        }
        done += stepDone;
    }
    // written gets the bytes done even when a step fails, so a caller can tell how much of the
    // buffer reached the file.
    if (written) *written = done;
    return error;
}

}  // namespace glimwell
