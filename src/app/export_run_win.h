// The export run of the command line: parses the program's arguments and, when they ask for
// an export, does it without any window and reports on standard error.
#pragma once

#include <optional>

namespace glimwell {

// Nothing when the command line asks for no export (the program then starts as usual);
// otherwise the exit code of the finished export run.
std::optional<int> RunExportFromCommandLine();

}  // namespace glimwell
