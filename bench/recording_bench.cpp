// A recording through the recording controller, as the program makes it (capture on the timer,
// encoding workers, empty frames for missed periods), of one of four scenes:
//   busy    25 frames per second: a moving picture of flat bands over a desktop-like background;
//   video   25 frames per second: a 640 x 360 film-like picture (smooth shading, a moving shape,
//           grain) over the desktop-like background;
//   scroll  10 frames per second: a full-screen terminal whose text scrolls without pause;
//   office   8 frames per second: the desktop-like background with a small editor in which a
//           character is typed now and then and the caret blinks: a recording that idles.
// Prints frames against elapsed periods, the periods captured, CPU-seconds per recorded second,
// the peak memory of the process and the size per minute of the packed recording.
// Usage: recording_bench.exe [busy|video|scroll|office] [seconds, default 30] [modes, default 123]
//        recording_bench.exe show SCENE [seconds]  (the scene alone, for a peer recorder)
//        recording_bench.exe ... clicks  (with "clicks" anywhere: rings where the mouse is pressed,
//        and a press every second, left and right in turn, made with SendInput; "presses" makes
//        the same presses without rings, the baseline of the rings' cost)
//        recording_bench.exe record SCENE [seconds] [modes] [tick|period]  (records a scene that
//        another process shows, so that the CPU figure holds the recorder alone, as the peer's
//        does; "period" runs the timer once per frame period, as recordings did before the timer
//        ticked on every clock tick)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "format/zip_packer.h"
#include "support/frame_store.h"
#include "record/recording_controller.h"
#include "format/recording_file.h"
#include "record/screen_capturer_win.h"
#include "timer_recording_view.h"

namespace {

using namespace glimwell;

constexpr UINT_PTR kSceneTimer = 2;

// A full-screen terminal: grey text on black, one new line every 40 ms, the rest moving up.
struct ScrollScene {
    int step = 0;
    void Paint(HDC dc, const RECT& area) const {
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextColor(dc, RGB(200, 200, 200));
        static const wchar_t* words[] = {L"compiling", L"src/record/region_encoder.cpp", L"warning:", L"unused",
                                         L"linking", L"glimwell.exe", L"ok", L"test", L"passed", L"[42/133]",
                                         L"-O2", L"-Wall", L"ninja:", L"build", L"stopped"};
        const int lineHeight = 16;
        for (int row = 0; row * lineHeight < area.bottom; ++row) {
            const int line = step + row;
            std::wstring text;
            for (int w = 0; w < 4 + line % 9; ++w) {
                text += words[(line * 7 + w * 3) % 15];
                text += L' ';
            }
            TextOutW(dc, 4, row * lineHeight, text.c_str(), static_cast<int>(text.size()));
        }
    }
};

// The terminal as a top-most window over the whole screen.
struct TerminalWindow {
    HWND window = nullptr;
    ScrollScene scene;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TerminalWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && self) {
            ++self->scene.step;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        if (message == WM_PAINT && self) {
            ScopedPaint paint(window);
            RECT area;
            GetClientRect(window, &area);
            self->scene.Paint(paint.Dc(), area);
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    TerminalWindow(const wchar_t* className, RECT place) {
        WNDCLASSW cls{};
        cls.lpfnWndProc = Proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = className;
        RegisterClassW(&cls);
        window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, className, L"", WS_POPUP, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, nullptr, nullptr, cls.hInstance,
                                 nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        SetTimer(window, kSceneTimer, 40, nullptr);
    }
    ~TerminalWindow() { DestroyWindow(window); }
};

// A 640 x 360 film-like picture, a new one every 40 ms: smooth shading that drifts, a bright
// disc that moves across it, and fresh grain in every picture, as decoded video has.
struct VideoWindow {
    static constexpr int kWidth = 640, kHeight = 360;
    HWND window = nullptr;
    int step = 0;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight);
    std::uint32_t grain = 77;

    void Render() {
        const int discX = 80 + (step * 6) % (kWidth - 160), discY = 90 + (step * 2) % (kHeight - 180);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                grain = grain * 1103515245u + 12345u;
                const int noise = static_cast<int>((grain >> 16) % 9) - 4;
                double v = 0.45 + 0.25 * std::sin((x + step * 3) / 41.0) * std::cos((y - step * 2) / 27.0) +
                           0.15 * std::sin((x + y + step * 5) / 97.0);
                const int dx = x - discX, dy = y - discY;
                if (dx * dx + dy * dy < 60 * 60) v = 0.85 + 0.1 * std::sin((dx + dy) / 9.0);
                auto channel = [&](double scale) {
                    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(v * scale) + noise, 0, 255));
                };
                pixels[static_cast<std::size_t>(y) * kWidth + x] = (channel(235) << 16) | (channel(190) << 8) | channel(150);
            }
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<VideoWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && self) {
            ++self->step;
            self->Render();
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        if (message == WM_PAINT && self) {
            ScopedPaint paint(window);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = kWidth;
            info.bmiHeader.biHeight = -kHeight;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            SetDIBitsToDevice(paint.Dc(), 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, self->pixels.data(), &info,
                              DIB_RGB_COLORS);
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    VideoWindow() {
        Render();
        WNDCLASSW cls{};
        cls.lpfnWndProc = Proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"GlimwellBenchVideo";
        RegisterClassW(&cls);
        window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, cls.lpszClassName, L"", WS_POPUP, 700, 400, kWidth,
                                 kHeight, nullptr, nullptr, cls.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        SetTimer(window, kSceneTimer, 40, nullptr);
    }
    ~VideoWindow() { DestroyWindow(window); }
};

// A small editor: a character typed every 400 ms, the caret blinking every 530 ms.
struct EditorWindow {
    HWND window = nullptr;
    std::wstring text;
    int typed = 0;
    bool caretShown = true;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && self) {
            if (wParam == kTypeTimer) {
                static const wchar_t sentence[] = L"Minutes of the weekly meeting: budget approved, next review on Monday. ";
                self->text += sentence[self->typed++ % (std::size(sentence) - 1)];
                if (self->text.size() > 60) self->text.clear();
            } else {
                self->caretShown = !self->caretShown;
            }
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        if (message == WM_PAINT && self) {
            ScopedPaint paint(window);
            RECT area;
            GetClientRect(window, &area);
            FillRect(paint.Dc(), &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            SetBkMode(paint.Dc(), TRANSPARENT);
            HGDIOBJ font = SelectObject(paint.Dc(), GetStockObject(DEFAULT_GUI_FONT));
            TextOutW(paint.Dc(), 10, 40, self->text.c_str(), static_cast<int>(self->text.size()));
            SIZE extent{};
            GetTextExtentPoint32W(paint.Dc(), self->text.c_str(), static_cast<int>(self->text.size()), &extent);
            SelectObject(paint.Dc(), font);
            if (self->caretShown) {
                RECT caret{10 + extent.cx, 40, 11 + extent.cx, 56};
                FillRect(paint.Dc(), &caret, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            return 0;
        }
        if (message == WM_ERASEBKGND) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    EditorWindow() {
        WNDCLASSW cls{};
        cls.lpfnWndProc = Proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"GlimwellBenchEditor";
        RegisterClassW(&cls);
        window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, cls.lpszClassName, L"", WS_POPUP, 500, 380, 600,
                                 300, nullptr, nullptr, cls.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window, SW_SHOWNOACTIVATE);
        SetTimer(window, kTypeTimer, 400, nullptr);
        SetTimer(window, kCaretTimer, 530, nullptr);
    }
    ~EditorWindow() { DestroyWindow(window); }

    static constexpr UINT_PTR kTypeTimer = 3, kCaretTimer = 4;
};

std::uintmax_t PackedSize(const FrameStore& store, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "in");
    {
        std::ofstream out(folder / "in" / kFramesEntryFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(store.View().data()), static_cast<std::streamsize>(store.Size()));
    }
    ZipPacker packer;
    const auto archive = folder / L"bench.vx";
    const Failure result = packer.PackFolder(folder / "in", archive);
    std::error_code ec;
    const std::uintmax_t size = !result ? std::filesystem::file_size(archive, ec) : 0;
    std::filesystem::remove_all(folder, ec);
    return size;
}

std::size_t CountFrames(const FrameStore& store) { return SplitAt(store.View(), FrameDelimiter).size(); }

// One press a second for the "clicks" runs, left and right in turn, at a place of the screen
// that moves, as a user clicking through a tutorial does.
int clicksMade = 0;
void CALLBACK ClickTimer(HWND, UINT, UINT_PTR, DWORD) {
    INPUT input[3]{};
    input[0].type = input[1].type = input[2].type = INPUT_MOUSE;
    input[0].mi.dx = 65535 / 8 * (1 + clicksMade % 6);
    input[0].mi.dy = 65535 / 6 * (1 + clicksMade % 4);
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    const bool right = clicksMade % 2 == 1;
    input[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(3, input, sizeof(INPUT));
    ++clicksMade;
}

void Record(const char* sceneName, int frameRate, int seconds, int mode, const char* modeName,
            bench::TimerRecordingView::Timer timer, bool press, bool rings) {
    ScreenCapturer capturer;
    FrameStore store;
    bench::TimerRecordingView view(frameRate, mode, timer);
    view.HighlightClicks(rings);
    clicksMade = 0;
    const UINT_PTR clickTimer = press ? SetTimer(nullptr, 0, 1000, ClickTimer) : 0;
    SteadyRecordingClock clock;
    RecordingController controller(RecordingParts{view, capturer, store, clock});
    view.Drive(controller);

    const double cpuStart = bench::CpuSeconds();
    const double start = bench::NowMilliseconds();
    controller.StartRecording();
    bench::PumpMessages(seconds * 1000);
    const double elapsed = bench::NowMilliseconds() - start;
    const int missed = controller.MissedPeriods();
    const bool hooked = capturer.ClickHookRunning();
    controller.StopRecording();  // drains the workers and releases the capturer
    const double cpu = bench::CpuSeconds() - cpuStart;
    if (clickTimer) {
        KillTimer(nullptr, clickTimer);
        std::printf("clicks: %d made, hook %s\n", clicksMade, hooked ? "set" : "NOT set");
    }

    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const std::size_t periods = static_cast<std::size_t>(elapsed / FramePeriodMs(frameRate));
    const std::size_t frames = CountFrames(store);
    const std::size_t captured = frames - static_cast<std::size_t>(missed);
    const double recorded = static_cast<double>(frames) * FramePeriodMs(frameRate) / 1000.0;
    const std::uintmax_t packed = PackedSize(store, std::filesystem::temp_directory_path() / "glimwell-bench");
    std::printf("%-6s %-6s %2d fps, timer %s (%.0f ticks per second): frames %zu for %zu periods, captured %zu "
                "(%.1f%%), CPU %.4f s per recorded second, frames %.1f MB, packed %.2f MB per minute, peak working set "
                "%.1f MB\n",
                sceneName, modeName, frameRate,
                timer == bench::TimerRecordingView::Timer::OncePerPeriod ? "once per period" : "every clock tick",
                view.Ticks() * 1000.0 / elapsed, frames, periods, captured,
                periods ? 100.0 * static_cast<double>(captured) / static_cast<double>(periods) : 0.0,
                recorded > 0 ? cpu / recorded : 0.0, store.Size() / 1e6, packed / 1e6 * 60.0 / recorded,
                memory.PeakWorkingSetSize / 1e6);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto clicksArg = std::find(args.begin(), args.end(), "clicks");
    const bool clicks = clicksArg != args.end();
    if (clicks) args.erase(clicksArg);
    const auto pressesArg = std::find(args.begin(), args.end(), "presses");
    const bool presses = pressesArg != args.end();
    if (presses) args.erase(pressesArg);
    const bool showOnly = !args.empty() && args[0] == "show";
    const bool recordOnly = !args.empty() && args[0] == "record";
    if (showOnly || recordOnly) args.erase(args.begin());
    const std::string sceneName = !args.empty() ? args[0] : "busy";
    const int seconds = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 30;
    const std::string chosen = args.size() > 2 ? args[2] : "123";
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const bool scroll = sceneName == "scroll", video = sceneName == "video", office = sceneName == "office";
    const int frameRate = scroll ? 10 : office ? 8 : 25;
    const auto timer = args.size() > 3 && args[3] == "period" ? bench::TimerRecordingView::Timer::OncePerPeriod
                                                              : bench::TimerRecordingView::Timer::AsAsked;

    std::unique_ptr<bench::DesktopLikeWindow> desktop;
    std::unique_ptr<bench::BusyScreen> busy;
    std::unique_ptr<TerminalWindow> terminal;
    std::unique_ptr<VideoWindow> film;
    std::unique_ptr<EditorWindow> editor;
    if (!recordOnly) {
        desktop = std::make_unique<bench::DesktopLikeWindow>(width, height);
        if (scroll) terminal = std::make_unique<TerminalWindow>(L"GlimwellBenchScroll", RECT{0, 0, width, height});
        else if (video) film = std::make_unique<VideoWindow>();
        else if (office) editor = std::make_unique<EditorWindow>();
        else busy = std::make_unique<bench::BusyScreen>();
        bench::PumpMessages(300);
    }
    if (showOnly) {
        bench::PumpMessages(seconds * 1000);
        return 0;
    }
    std::printf("%s scene on %dx%d, %d s per mode, %s\n", sceneName.c_str(), width, height, seconds,
                recordOnly ? "shown by another process" : "shown by this process");
    const struct { int mode; const char* name; } modes[] = {{1, "Jpeg"}, {2, "Png"}, {3, "Bitmap"}};
    for (const auto& m : modes)
        if (chosen.find(static_cast<char>('0' + m.mode)) != std::string::npos)
            Record(sceneName.c_str(), frameRate, seconds, m.mode, m.name, timer, clicks || presses, clicks);
    return 0;
}
