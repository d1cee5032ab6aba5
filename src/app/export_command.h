// The command line of an export run, for scripts:
//   glimwell.exe --export IN.vx OUT.mp4|OUT.webm|OUT.gif [--lossless] [--from HH:MM:SS[.mmm]] [--to HH:MM:SS[.mmm]]
// Without "--export" first the program starts as usual.
#pragma once

#include <optional>

#include "export/export_range.h"
#include <string>
#include <vector>

namespace glimwell {

inline constexpr wchar_t kExportSwitch[] = L"--export";
inline constexpr wchar_t kLosslessSwitch[] = L"--lossless";
inline constexpr wchar_t kFromSwitch[] = L"--from";
inline constexpr wchar_t kToSwitch[] = L"--to";

struct ExportCommandLine {
    std::wstring source;
    std::wstring target;
    bool lossless = false;
    // --from and --to; either alone means from the start or to the end.
    std::optional<TimeRange> range;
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
