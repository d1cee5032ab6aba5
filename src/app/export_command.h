// The command line of an export run, for scripts:
//   glimwell.exe --export IN.vx OUT.mp4|OUT.webm|OUT.gif [--lossless]
// Without "--export" first the program starts as usual.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glimwell {

inline constexpr wchar_t kExportSwitch[] = L"--export";
inline constexpr wchar_t kLosslessSwitch[] = L"--lossless";

struct ExportCommandLine {
    std::wstring source;
    std::wstring target;
    bool lossless = false;
};

struct ParsedExportCommand {
    bool requested = false;                 // the first argument is --export
    std::optional<ExportCommandLine> command;  // set when the arguments are complete and valid
    std::wstring error;                     // otherwise why not, with the usage line
};

// `arguments` without the program's own name.
ParsedExportCommand ParseExportCommand(const std::vector<std::wstring>& arguments);

// Exit codes of an export run.
inline constexpr int kExitExported = 0;
inline constexpr int kExitExportFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace glimwell
