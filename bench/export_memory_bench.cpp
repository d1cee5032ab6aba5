// Export's peak memory by screen size and format: the working set's peak above the process's
// start while one recording exports, each export in a process of its own (a peak only grows).
// Two contents per size: a still screen (one whole picture, then a small change per frame) and
// noise in every frame, the dearest content for every encoder. Pictures beyond what a format
// holds are refused before anything of their size is allocated: those rows say so.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "export/recording_exporter.h"
#include "format/frame_format.h"
#include "format/recording_file.h"
#include "format/zip_packer.h"
#include "platform/byte_io.h"
#include "platform/wide_path.h"

using namespace glimwell;
using namespace glimwell::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 8;
constexpr int kPeriodMs = 125;

// A 32-bit BMP, bottom-up rows of noise from `seed`, or black.
Bytes Bmp32(std::int32_t width, std::int32_t height, std::uint32_t seed, bool noise) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    Bytes out;
    out.reserve(54 + pixels * 4);
    ByteWriter w(out);
    w.U8('B'); w.U8('M'); w.U32(static_cast<std::uint32_t>(54 + pixels * 4)); w.U32(0); w.U32(54);
    w.U32(40); w.I32(width); w.I32(height); w.U16(1); w.U16(32); w.U32(0); w.Zeros(20);
    for (std::size_t i = 0; i < pixels; ++i) {
        seed = seed * 1103515245u + 12345u;
        w.U32(noise ? seed >> 8 : 0);
    }
    return out;
}

fs::path MakeRecording(const fs::path& folder, std::int32_t width, std::int32_t height, bool noise) {
    const fs::path src = folder / "src";
    fs::remove_all(src);
    fs::create_directories(src);
    {
        std::ofstream frames(src / WidePath(kFramesEntryFile), std::ios::binary);
        for (int i = 0; i < kFrames; ++i) {
            Bytes frame;
            if (noise || i == 0)
                AppendRegionRecord(frame, 0, 0, Bmp32(width, height, 7u + static_cast<std::uint32_t>(i), noise));
            else
                AppendRegionRecord(frame, 64 * i, 64 * i, Bmp32(64, 64, static_cast<std::uint32_t>(i), true));
            frame.insert(frame.end(), FrameDelimiter.begin(), FrameDelimiter.end());
            frames.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    const Bytes config = BuildRecordingConfig(kPeriodMs, L"0", L"0", L"", {}, RecordedScreen{width, height});
    std::ofstream(src / WidePath(kConfigEntryFile), std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()), static_cast<std::streamsize>(config.size()));
    const fs::path archive = folder / (std::to_string(width) + "x" + std::to_string(height) + (noise ? "-noise" : "-still") + ".vx");
    ZipPacker().PackFolder(src, archive);
    fs::remove_all(src);
    return archive;
}

// The child: one export, its peak above the start in MB, or the refusal.
int ExportOne(const fs::path& source, const std::wstring& format) {
    PROCESS_MEMORY_COUNTERS start{};
    GetProcessMemoryInfo(GetCurrentProcess(), &start, sizeof start);
    ExportOptions options;
    options.lossless = format == L"lossless";
    const fs::path target = source.parent_path() / (format == L"lossless" ? L"out.webm" : L"out." + format);
    const ExportResult result = ExportRecording(source, target, source.parent_path(), options, {});
    PROCESS_MEMORY_COUNTERS end{};
    GetProcessMemoryInfo(GetCurrentProcess(), &end, sizeof end);
    fs::remove(target);
    if (result.outcome != ExportOutcome::Done) {
        std::printf("%12s", "refused");
    } else {
        std::printf("%12.0f", static_cast<double>(end.PeakWorkingSetSize - start.WorkingSetSize) / 1e6);
    }
    std::fflush(stdout);
    return 0;
}

void RunChild(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("%12s", "no process");
        return;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 4 && std::wstring(argv[1]) == L"one") return ExportOne(argv[2], argv[3]);
    const fs::path folder = fs::temp_directory_path() / "glimwell-export-memory-bench";
    fs::create_directories(folder);
    std::printf("export peak, MB above the start (%d frames, each export its own process)\n", kFrames);
    std::printf("%-11s %-6s %12s %12s %12s %12s\n", "screen", "frames", "GIF", "MP4", "WebM", "WebM lossless");
    const std::pair<int, int> screens[] = {{1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
    for (const auto& [width, height] : screens) {
        for (const bool noise : {false, true}) {
            const fs::path recording = MakeRecording(folder, width, height, noise);
            std::printf("%5dx%-5d %-6s ", width, height, noise ? "noise" : "still");
            std::fflush(stdout);
            for (const wchar_t* format : {L"gif", L"mp4", L"webm", L"lossless"})
                RunChild(L"one \"" + recording.wstring() + L"\" " + format);
            std::printf("\n");
            fs::remove(recording);
        }
    }
    fs::remove_all(folder);
    return 0;
}
