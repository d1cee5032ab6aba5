// WriteAll: a whole buffer through WriteFile, which takes at most a DWORD of bytes per call, in
// steps of 64 MB. A call that writes nothing counts as ERROR_WRITE_FAULT, so a full disk that
// takes zero bytes without an error cannot loop for ever.
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/byte_buffer.h"

namespace glimwell {

// ERROR_SUCCESS, or the system's error of the step that failed; `written` (when given) gets the
// bytes that reached the file before it.
DWORD WriteAll(HANDLE file, ByteView bytes, std::size_t* written = nullptr);

}  // namespace glimwell
