// The trace over OutputDebugStringW.
#include "ui/trace_win.h"

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

namespace glimwell {

namespace {

void DebuggerSink(std::wstring_view line) {
    const std::wstring text = std::wstring(line) + L"\n";
    OutputDebugStringW(text.c_str());
}

TraceSink traceSink = DebuggerSink;

}  // namespace

// A null sink is replaced by DebuggerSink, so traceSink is never null; the previous sink is
// returned so a test can restore it.
TraceSink SetTraceSink(TraceSink sink) { return std::exchange(traceSink, sink ? sink : DebuggerSink); }

void TraceStoppedException(std::wstring_view where) noexcept {
    try {
        std::wstring line = L"Glimwell: exception stopped in ";
        line += where;
        try {
            // Rethrowing the exception being handled shows its type. This is why the function must
            // be called inside a catch block.
            throw;
        } catch (const std::exception& error) {
            line += L": ";
            // Each byte of what() becomes one wchar_t, so bytes outside ASCII are not decoded as
            // UTF-8.
            for (const char* c = error.what(); *c; ++c) line += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        } catch (...) {
            line += L": not a standard exception";
        }
        traceSink(line);
    } catch (...) {
        // No memory for the line: nothing more can be said.
    }
}

}  // namespace glimwell
