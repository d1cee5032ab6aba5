// Parsing the export command line.
#include "app/export_command.h"

#include "export/recording_exporter.h"

namespace glimwell {

namespace {
constexpr wchar_t kUsage[] =
    L"用法：glimwell.exe --export 录像.vx 输出.mp4|输出.webm|输出.gif [--lossless] [--from HH:MM:SS[.mmm]] "
    L"[--to HH:MM:SS[.mmm]]（--lossless 只适用于 WebM；--from 和 --to 只导出这段时间；录像有声音时，"
    L"MP4 和 WebM 带上声音，GIF 没有声音）";

}

ParsedExportCommand ParseExportCommand(const std::vector<std::wstring>& arguments) {
    ParsedExportCommand parsed;
    // Without --export first, requested stays false and error stays empty, and the caller starts
    // the program as usual.
    if (arguments.empty() || arguments[0] != kExportSwitch) return parsed;
    parsed.requested = true;
    ExportCommandLine command;
    std::vector<std::wstring> paths;
    std::optional<std::int64_t> from, to;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == kLosslessSwitch) {
            command.lossless = true;
        } else if (arguments[i] == kFromSwitch || arguments[i] == kToSwitch) {
            // A reference to whichever of from or to this switch sets, so one branch serves both
            // switches.
            std::optional<std::int64_t>& time = arguments[i] == kFromSwitch ? from : to;
            const std::optional<std::int64_t> value =
                i + 1 < arguments.size() ? ParseClockTime(arguments[i + 1]) : std::nullopt;
            // A switch given twice, a switch with nothing after it, or a value ParseClockTime
            // rejects all end parsing with this error; the value is skipped by ++i only when it
            // was accepted.
            if (time || !value) {
                parsed.error = arguments[i] + L" 须给出一次时间，格式为 HH:MM:SS 或 HH:MM:SS.mmm\n" + std::wstring(kUsage);
                return parsed;
            }
            time = value;
            ++i;
        } else {
            paths.push_back(arguments[i]);
        }
    }
    if (from || to) {
        // A missing bound falls back to 0 or kOpenRangeEndMs, so --from alone runs to the end and
        // --to alone starts at the beginning.
        command.range = TimeRange{from.value_or(0), to.value_or(kOpenRangeEndMs)};
        // Equal times are refused as well as reversed ones.
        if (command.range->toMs <= command.range->fromMs) {
            parsed.error = L"--to 须晚于 --from\n" + std::wstring(kUsage);
            return parsed;
        }
    }
    // Every argument that is neither a known switch nor a switch's value counts as a path, so a
    // misspelt switch ends up here as a third path.
    if (paths.size() != 2) {
        parsed.error = kUsage;
        return parsed;
    }
    command.source = paths[0];
    command.target = paths[1];
    // The format comes from the target's name alone; the source is not checked here.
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
