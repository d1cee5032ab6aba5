// The trace of the program: lines for a debugger (OutputDebugStringW), written where an
// exception is stopped so that a handler that failed leaves a trace instead of vanishing.
#pragma once

#include <string_view>

namespace glimwell {

// Where traces go: OutputDebugStringW unless a test replaces it.
using TraceSink = void (*)(std::wstring_view line);
// Replaces the sink and returns the one before; null restores OutputDebugStringW.
TraceSink SetTraceSink(TraceSink sink);

// Called inside a catch block where an exception is stopped (a window procedure, a procedure
// link, a callback): writes one line with `where` and the exception's text. Never throws.
void TraceStoppedException(std::wstring_view where) noexcept;

}  // namespace glimwell
