// The command-line export. A GUI program has no console of its own: messages go to the
// standard error handle the caller gave (a pipe or file, written as UTF-8), or else to the
// console of the parent process.
#include "app/export_run_win.h"

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/export_command.h"
#include "export/recording_exporter.h"

namespace glimwell {

namespace {

void WriteStandardError(const std::wstring& text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        error = GetStdHandle(STD_ERROR_HANDLE);
        if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    }
    const std::wstring line = text + L"\n";
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) {
        DWORD written = 0;
        WriteConsoleW(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::vector<std::wstring> ProgramArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) return arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

}  // namespace

std::optional<int> RunExportFromCommandLine() {
    const ParsedExportCommand parsed = ParseExportCommand(ProgramArguments());
    if (!parsed.requested) return std::nullopt;
    if (!parsed.command) {
        WriteStandardError(parsed.error);
        return kExitUsage;
    }
    const std::filesystem::path target(parsed.command->target);
    std::error_code ec;
    const std::filesystem::path work = std::filesystem::temp_directory_path(ec);
    const ExportResult result = ExportRecording(parsed.command->source, target, work, {parsed.command->lossless, parsed.command->range}, {});
    if (result.outcome == ExportOutcome::Done) {
        // A damaged recording, or sound, exported what it could; the user reads why the rest is
        // missing.
        if (!result.damage.empty() || !result.soundProblem.empty()) WriteStandardError(ExportMessage(result, target));
        return kExitExported;
    }
    WriteStandardError(ExportMessage(result, target));
    return kExitExportFailed;
}

}  // namespace glimwell
