// Long recordings, played and exported with bounded memory. The generator writes recordings of
// any length frame by frame, never holding more than a frame: a video area (a moving picture
// of 512 x 360 with grain, the changing part of a screen playing a video) as 32-bit BMP records
// (the "质量压缩" preset) or JPEG records (the "高速压缩" preset), and office work (a text page
// whose lines change a few at a time) as PNG records, each frame followed by the delimiter,
// packed into a ZIP64 archive as the recorder packs it; the first frame also holds the whole
// screen, as the recorder's first frame does. The kind "cursor" adds to the JPEG video area a
// mouse cursor that sweeps the whole screen without rest: what a seek cannot leave out. The kind
// "desktop" is a person's desktop: that cursor and video area, plus lines of text that change
// here and there on the screen and a clock that ticks every second. Then, for each recording, in a process
// of its own so that the peaks are its own:
//   open   the player window itself (full screen) plays it: the time from "播放" to the first
//          frame in the caption, and the longest the window thread spent on one message;
//   index  the pass over the whole entry while frames play for 5 s: its time and the frames
//          counted; the seek latency at ten positions right after it, then after the checkpoint
//          pass; the peak working set of the player process through all of it;
//   export glimwell.exe --export to WebM: time and the child's peak working set.
// Usage: long_recording_bench.exe FOLDER [minutes of each, default "4 60"] [kinds, default "bmp jpeg png";
//        also "cursor" and "desktop"]
//        [noexport]
//        long_recording_bench.exe --play FILE   (the child run of one recording)
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "recording_writer.h"
#include "format/bmp_file.h"
#include "format/frame_format.h"
#include "format/recording_file.h"
#include "platform/gdiplus_session_win.h"
#include "play/player_window_win.h"
#include "record/jpeg_encoder.h"
#include "record/png_encoder.h"

namespace {

using namespace glimwell;
using namespace glimwell::bench;
namespace fs = std::filesystem;

constexpr int kVideoWidth = 512, kVideoHeight = 360;
constexpr int kVideoFps = 25;   // the video area changes every frame
constexpr int kOfficeFps = 5;   // office work: a few lines a frame
constexpr int kPageWidth = 1280, kPageHeight = 720, kLineHeight = 16;

// The moving picture: smooth shapes that drift, with grain, as 32-bit BGRX rows.
void PaintVideo(std::vector<std::uint8_t>& pixels, int frame) {
    const double t = frame * 0.08;
    std::vector<double> across(kVideoWidth), down(kVideoHeight), diagonal(kVideoWidth + kVideoHeight);
    for (int x = 0; x < kVideoWidth; ++x) across[x] = 128 + 100 * std::sin(x * 0.02 + t);
    for (int y = 0; y < kVideoHeight; ++y) down[y] = 128 + 100 * std::sin(y * 0.03 - t);
    for (int d = 0; d < kVideoWidth + kVideoHeight; ++d) diagonal[d] = 128 + 90 * std::sin(d * 0.015 + 2 * t);
    std::uint32_t seed = 977u * static_cast<std::uint32_t>(frame) + 1;
    const auto clamp = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
    for (int y = 0; y < kVideoHeight; ++y)
        for (int x = 0; x < kVideoWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = static_cast<int>((seed >> 16) & 15);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kVideoWidth + x) * 4];
            p[0] = clamp(across[x] + grain);
            p[1] = clamp(down[y] + grain);
            p[2] = clamp(diagonal[x + y] + grain);
            p[3] = 0;
        }
}

// One changed line of a text page: dark glyph-like strokes on white.
void PaintLine(std::vector<std::uint8_t>& pixels, int frame) {
    std::fill(pixels.begin(), pixels.end(), 255);
    std::uint32_t seed = 31u * static_cast<std::uint32_t>(frame) + 7;
    for (int x = 8; x < kPageWidth - 8; x += 7) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 20) % 5 == 0) continue;  // a space
        for (int y = 3; y < kLineHeight - 3; ++y)
            for (int dx = 0; dx < 4; ++dx)
                if (((seed >> (y + dx)) & 3) == 0)
                    std::fill_n(&pixels[(static_cast<std::size_t>(y) * kPageWidth + x + dx) * 4], 3, 40);
    }
}

// A short line of text at any place on the screen (a terminal printing, a field typed into):
// dark strokes on white, `width` x kLineHeight.
void PaintText(std::vector<std::uint8_t>& pixels, int width, int seed) {
    std::fill(pixels.begin(), pixels.end(), 255);
    std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(seed) + 11;
    for (int x = 2; x + 4 < width; x += 7) {
        state = state * 1103515245u + 12345u;
        if ((state >> 20) % 6 == 0) continue;  // a space
        for (int y = 3; y < kLineHeight - 3; ++y)
            for (int dx = 0; dx < 4; ++dx)
                if (((state >> (y + dx)) & 3) == 0) std::fill_n(&pixels[(static_cast<std::size_t>(y) * width + x + dx) * 4], 3, 30);
    }
}

// The screen the recording starts with, as the recorder's first frame holds it whole: a desktop
// gradient with a window on it.
void PaintDesktop(std::vector<std::uint8_t>& pixels, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool window = x >= width / 6 && x < width * 5 / 6 && y >= height / 6 && y < height * 5 / 6;
            const bool title = window && y < height / 6 + 30;
            p[0] = title ? 160 : window ? 245 : static_cast<std::uint8_t>(120 + 100 * y / height);
            p[1] = title ? 110 : window ? 245 : static_cast<std::uint8_t>(60 + 80 * x / width);
            p[2] = title ? 40 : window ? 245 : 30;
            p[3] = 0;
        }
}

// 32-bit pixels as a record of the preset holds them.
void EncodeRecord(const std::string& kind, const PixelView& view, JpegEncoder& jpeg, PngEncoder& png,
                  Bytes& payload) {
    if (kind == "jpeg") {
        jpeg.Encode(view, payload);
    } else if (kind == "png") {
        png.Encode(view, payload);
    } else {
        // Bottom-up 32-bit BMP, as the recorder writes it.
        const RegionLayout layout{view.width, view.height, view.width * 4, std::int64_t{view.width} * 4 * view.height};
        AppendBmpHeaders(payload, layout);
        for (int row = view.height - 1; row >= 0; --row)
            payload.insert(payload.end(), view.Row(row), view.Row(row) + view.width * 4);
    }
}

// Writes a recording of `minutes` of the given kind; returns the frames entry's size.
std::uint64_t Generate(const fs::path& path, const std::string& recordingKind, int minutes) {
    // "cursor": the JPEG video area, and a mouse cursor that never rests, all over the screen;
    // "desktop": that, and text changing here and there.
    const bool desktopWork = recordingKind == "desktop";
    const bool cursor = recordingKind == "cursor" || desktopWork;
    const std::string kind = cursor ? "jpeg" : recordingKind;
    const bool office = kind == "png";
    const int fps = office ? kOfficeFps : kVideoFps;
    const int frames = minutes * 60 * fps;
    ArchiveWriter zip(path);
    if (!zip.Open(kFramesEntryName, true)) return 0;
    JpegEncoder jpeg(90);
    PngEncoder png;
    std::vector<std::uint8_t> video(static_cast<std::size_t>(kVideoWidth) * kVideoHeight * 4);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(kPageWidth) * kLineHeight * 4);
    std::uint64_t total = 0;
    Bytes frame, payload;
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    std::vector<std::uint8_t> desktop(static_cast<std::size_t>(width) * height * 4);
    PaintDesktop(desktop, width, height);
    // The cursor's square: erased where it was (the desktop's pixels), drawn where it is (with a
    // dark arrow), as the recorder sends it; its place sweeps the screen.
    constexpr int kCursorSide = 32;
    const auto cursorAt = [&](int i) {
        return std::pair{static_cast<int>((width - kCursorSide) * (0.5 + 0.5 * std::sin(i * 0.013))),
                         static_cast<int>((height - kCursorSide) * (0.5 + 0.5 * std::sin(i * 0.0171)))};
    };
    std::vector<std::uint8_t> square(kCursorSide * kCursorSide * 4);
    const auto appendSquare = [&](int x, int y, bool arrow) {
        for (int row = 0; row < kCursorSide; ++row) {
            std::copy_n(&desktop[(static_cast<std::size_t>(y + row) * width + x) * 4], kCursorSide * 4,
                        &square[static_cast<std::size_t>(row) * kCursorSide * 4]);
            if (arrow) std::fill_n(&square[static_cast<std::size_t>(row) * kCursorSide * 4], std::min(row, 20) * 4, 0);
        }
        payload.clear();
        EncodeRecord(kind, PixelView{square.data(), kCursorSide * 4, kCursorSide, kCursorSide, 32}, jpeg, png, payload);
        AppendRegionRecord(frame, x, y, payload);
    };
    constexpr int kTextWidth = 384, kClockWidth = 72;
    std::vector<std::uint8_t> text(static_cast<std::size_t>(kTextWidth) * kLineHeight * 4);
    for (int i = 0; i < frames; ++i) {
        frame.clear();
        if (i == 0) {
            payload.clear();
            EncodeRecord(kind, PixelView{desktop.data(), width * 4, width, height, 32}, jpeg, png, payload);
            AppendRegionRecord(frame, 0, 0, payload);
        }
        const int records = office ? 1 + i % 3 : 1;
        for (int r = 0; r < records; ++r) {
            payload.clear();
            std::int32_t x = 200, y = 150;
            if (office) {
                PaintLine(line, i * 3 + r);
                png.Encode(PixelView{line.data(), kPageWidth * 4, kPageWidth, kLineHeight, 32}, payload);
                x = 0;
                y = ((i * 7 + r * 13) % (kPageHeight / kLineHeight)) * kLineHeight;
            } else {
                PaintVideo(video, i);
                EncodeRecord(kind, PixelView{video.data(), kVideoWidth * 4, kVideoWidth, kVideoHeight, 32}, jpeg, png,
                             payload);
            }
            AppendRegionRecord(frame, x, y, payload);
        }
        if (desktopWork) {
            // A line of text every fifth frame, at places spread over the screen, and the clock in
            // the corner once a second.
            const auto appendText = [&](int x, int y, int w, int seed) {
                PaintText(text, w, seed);
                payload.clear();
                EncodeRecord(kind, PixelView{text.data(), w * 4, w, kLineHeight, 32}, jpeg, png, payload);
                AppendRegionRecord(frame, x, y, payload);
            };
            if (i % 5 == 0) {
                const std::uint32_t place = 2246822519u * static_cast<std::uint32_t>(i / 5 + 1);
                appendText(static_cast<int>((place >> 8) % static_cast<std::uint32_t>(width - kTextWidth)),
                           static_cast<int>((place >> 20) % static_cast<std::uint32_t>(height / kLineHeight - 1)) * kLineHeight,
                           kTextWidth, i);
            }
            if (i % fps == 0) appendText(width - kClockWidth - 8, height - kLineHeight - 4, kClockWidth, i / fps);
        }
        if (cursor) {
            if (i > 0) appendSquare(cursorAt(i - 1).first, cursorAt(i - 1).second, false);
            appendSquare(cursorAt(i).first, cursorAt(i).second, true);
        }
        frame.insert(frame.end(), FrameDelimiter.begin(), FrameDelimiter.end());
        if (!zip.Write(frame)) return 0;
        total += frame.size();
    }
    zip.Finish(1000 / fps);
    return total;
}

double PeakWorkingSetMb(HANDLE process) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, &memory, sizeof memory);
    return static_cast<double>(memory.PeakWorkingSetSize) / 1e6;
}

// The child run: the player window plays the recording for 5 s while the index pass counts,
// then waits for the pass and the checkpoints, then seeks to ten places.
int PlayChild(const fs::path& file) {
    GdiplusSession gdiplus;
    PlaybackState state;
    state.recordingPath = file.wstring();
    ProgressStrip strip;
    std::wstring failure;
    PlayerOptions options;
    options.showFailure = [&](const std::wstring& text) { failure = text; };
    PlayerWindow player(state, strip, std::move(options));
    if (!player.Create()) return 1;
    PumpMessages(300);
    double firstFrame = 0, longestWait = 0;
    const auto pump = [&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            const double begin = NowMilliseconds();
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            longestWait = std::max(longestWait, NowMilliseconds() - begin);
        }
    };
    const double pressed = NowMilliseconds();
    player.Play();
    longestWait = NowMilliseconds() - pressed;
    const double playUntil = pressed + 5000;
    while (player.Exists() && failure.empty() && (NowMilliseconds() < playUntil || !player.CountFinal())) {
        pump();
        if (firstFrame == 0 && state.currentFrame > 0) firstFrame = NowMilliseconds() - pressed;
        if (NowMilliseconds() >= playUntil && player.Playing()) player.Pause();
        Sleep(1);
    }
    if (!failure.empty()) {
        std::printf("  load failed\n");
        return 1;
    }
    const double indexDone = NowMilliseconds() - pressed;
    std::printf("  first frame %.0f ms, longest window wait %.0f ms, index pass done after %.1f s: %lld frames; "
                "working set then %.0f MB (peak %.0f MB)\n",
                firstFrame, longestWait, indexDone / 1000, static_cast<long long>(player.FramesKnown()), WorkingSetMb(),
                PeakWorkingSetMb(GetCurrentProcess()));
    std::fflush(stdout);
    // Ten seeks: right after the index pass, while the checkpoint pass still runs (a seek then
    // replays from the nearest checkpoint taken so far), and again once it has ended.
    const std::int64_t frames = player.FramesKnown();
    const auto seekTen = [&] {
        std::vector<double> latencies;
        std::printf(" seek latency (ms) at ten positions:");
        for (int i = 0; i < 10 && frames > 0; ++i) {
            const std::int64_t target = (frames - 1) * (i * 7 % 10 + 1) / 10 - 37 * i;
            const double begin = NowMilliseconds();
            player.SeekTo(target);
            while (player.Seeking() && NowMilliseconds() - begin < 60000) {
                pump();
                Sleep(1);
            }
            latencies.push_back(NowMilliseconds() - begin);
            std::printf(" %.0f", latencies.back());
        }
        std::printf("\n  median seek %.0f ms, slowest %.0f ms; peak working set %.0f MB\n", Median(latencies),
                    latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()),
                    PeakWorkingSetMb(GetCurrentProcess()));
        std::fflush(stdout);
    };
    std::printf("  checkpoint pass %s;", player.CheckpointsReady() ? "done" : "still running");
    seekTen();
    const double limit = NowMilliseconds() + 15 * 60 * 1000.0;
    while (!player.CheckpointsReady() && NowMilliseconds() < limit) {
        pump();
        Sleep(20);
    }
    std::printf("  checkpoint pass %s after %.1f s, working set then %.0f MB (peak %.0f MB);",
                player.CheckpointsReady() ? "done" : "NOT done", (NowMilliseconds() - pressed) / 1000, WorkingSetMb(),
                PeakWorkingSetMb(GetCurrentProcess()));
    seekTen();
    return 0;
}

// Runs a command line, waits, and gives its exit code, time and peak working set.
bool RunChild(std::wstring command, double& ms, double& peakMb, DWORD& code) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double start = NowMilliseconds();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    ms = NowMilliseconds() - start;
    peakMb = PeakWorkingSetMb(process.hProcess);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == 0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*c == 0) break;
        } else {
            word += *c;
        }
    }
    return words;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc >= 3 && std::wstring(argv[1]) == L"--play") return PlayChild(argv[2]);
    if (argc < 2) {
        std::printf("usage: long_recording_bench FOLDER [\"4 60\"] [\"bmp jpeg png\"]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    std::string minutesText = "4 60", kindsText = "bmp jpeg png";
    if (argc >= 3) minutesText = fs::path(argv[2]).string();
    if (argc >= 4) kindsText = fs::path(argv[3]).string();
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path program = fs::path(self).parent_path() / L"glimwell.exe";
    for (const std::string& minutes : Words(minutesText.c_str()))
        for (const std::string& kind : Words(kindsText.c_str())) {
            const fs::path file = folder / ("long-" + kind + "-" + minutes + "min.vx");
            std::printf("%s, %s min:\n", kind.c_str(), minutes.c_str());
            std::fflush(stdout);
            if (!fs::exists(file)) {
                const double start = NowMilliseconds();
                const std::uint64_t entry = Generate(file, kind, std::stoi(minutes));
                std::printf("  generated: frames entry %.2f GB, archive %.2f GB, in %.0f s\n", entry / 1e9,
                            fs::file_size(file) / 1e9, (NowMilliseconds() - start) / 1000);
            } else {
                std::printf("  archive %.2f GB\n", fs::file_size(file) / 1e9);
            }
            std::fflush(stdout);
            double ms = 0, peak = 0;
            DWORD code = 0;
            RunChild(L"\"" + std::wstring(self) + L"\" --play \"" + file.wstring() + L"\"", ms, peak, code);
            std::fflush(stdout);
            if (argc >= 5 && std::wstring(argv[4]) == L"noexport") continue;
            const fs::path target = folder / ("long-" + kind + "-" + minutes + "min.webm");
            fs::remove(target);
            if (RunChild(L"\"" + program.wstring() + L"\" --export \"" + file.wstring() + L"\" \"" + target.wstring() + L"\"",
                         ms, peak, code))
                std::printf("  export: exit %lu in %.1f s, peak working set %.0f MB, %.1f MB of WebM\n", code, ms / 1000,
                            peak, fs::exists(target) ? fs::file_size(target) / 1e6 : 0.0);
            std::fflush(stdout);
        }
    return 0;
}
