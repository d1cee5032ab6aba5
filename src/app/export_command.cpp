// Parsing the export command line.
#include "app/export_command.h"

#include "export/recording_exporter.h"

namespace glimwell {

namespace {
constexpr wchar_t kUsage[] = L"用法：glimwell.exe --export 录像.vx 输出.mp4|输出.webm|输出.gif [--lossless]（--lossless 只适用于 WebM）";
}

ParsedExportCommand ParseExportCommand(const std::vector<std::wstring>& arguments) {
    ParsedExportCommand parsed;
    if (arguments.empty() || arguments[0] != kExportSwitch) return parsed;
    parsed.requested = true;
    ExportCommandLine command;
    std::vector<std::wstring> paths;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == kLosslessSwitch)
            command.lossless = true;
        else
            paths.push_back(arguments[i]);
    }
    if (paths.size() != 2) {
        parsed.error = kUsage;
        return parsed;
    }
    command.source = paths[0];
    command.target = paths[1];
    const auto format = ExportFormatOf(command.target);
    if (!format) {
        parsed.error = L"输出文件须以 .mp4、.webm 或 .gif 结尾\n" + std::wstring(kUsage);
        return parsed;
    }
    if (command.lossless && *format != ExportFormat::WebM) {
        parsed.error = L"--lossless 只适用于 WebM 输出\n" + std::wstring(kUsage);
        return parsed;
    }
    parsed.command = command;
    return parsed;
}

}  // namespace glimwell
