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
//        recording_bench.exe ... sound  (with "sound" anywhere: in each mode, five rounds of the
//        recording without sound, with the microphone (the default capture device), with the
//        computer's sound (a stand-in loopback device, bench/standin_audio_device.h), each source
//        alone without a picture, and each source's device alone, opened and started with
//        nothing read; then the medians side by side: CPU-seconds per recorded second, their
//        difference from the recording without sound, MB per minute of the tracks, and each
//        source's own work: the CPU of its capture and track threads, and alone less its device. bench/recording_sound.sh runs it with the
//        test rig's PulseAudio playing a voice.)
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "format/zip_packer.h"
#include "support/frame_store.h"
#include "record/recording_controller.h"
#include "format/recording_file.h"
#include "record/screen_capturer_win.h"
#include "sound/opus_track_encoder.h"
#include "sound/sound_recording_win.h"
#include "standin_audio_device.h"
#include "timer_recording_view.h"

namespace {

using namespace glimwell;

constexpr UINT_PTR kSceneTimer = 2;
constexpr int kSoundRounds = 5;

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

// A message in UTF-8, as the terminal shows it (printf's %ls stops at the first Chinese character).
std::string Utf8(const std::wstring& text) {
    std::string out(static_cast<std::size_t>(text.size()) * 4 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<std::size_t>(std::max(0, n)));
    return out;
}

// The sound of a recording in the benchmark: the program's sound recording, with the sources
// chosen here rather than by the settings.
class BenchSound final : public SoundInput {
public:
    BenchSound(SoundSources sources, AudioEndpoints& endpoints, std::filesystem::path folder)
        : sources_(sources), recording_(&endpoints), folder_(std::move(folder)) {}
    void StartInput(const RecordingSettings&, std::int64_t periodMs) override {
        std::vector<std::wstring> failures;
        recording_.Start(sources_, folder_, periodMs, failures);
        for (const std::wstring& failure : failures) std::printf("sound: %s\n", Utf8(failure).c_str());
    }
    void PauseInput(std::int64_t recordedMs) override { recording_.Pause(recordedMs); }
    void ResumeInput(std::int64_t recordedMs) override { recording_.Resume(recordedMs); }
    void StopInput(std::int64_t recordedMs) override {
        for (const auto& [path, error] : recording_.Finish(recordedMs))
            std::printf("sound: %s not written: %s\n", Utf8(path.wstring()).c_str(), Utf8(ReasonText(error)).c_str());
    }

private:
    SoundSources sources_;
    SoundRecording recording_;
    std::filesystem::path folder_;
};

// Bytes of the sound tracks in `folder`.
std::uintmax_t TrackBytes(const std::filesystem::path& folder) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == L".opus") bytes += entry.file_size(ec);
    return bytes;
}

// CPU-seconds of the Wine server so far, when the script that runs the benchmark names its
// process (GLIMWELL_WINESERVER_PID): under Wine, waits and events are partly its work, which
// Windows does in the kernel on the process's account. Negative when unknown.
double WineServerCpuSeconds() {
    const char* pid = std::getenv("GLIMWELL_WINESERVER_PID");
    if (!pid || !*pid) return -1;
    std::ifstream file(std::string("Z:\\proc\\") + pid + "\\stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // After the command's name in parentheses: state is field 3, utime and stime fields 14 and 15.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n >= 14) ticks += std::atof(field.c_str());
    return ticks / 100.0;  // the kernel's clock ticks, 100 a second
}

struct Figures {
    double cpu = 0;        // CPU-seconds of the process per recorded second
    double server = -1;    // the same of the Wine server, when known
    double tracks = 0;     // MB per minute of the sound tracks
    double packed = 0;     // MB per minute of the packed recording
    double own = -1;       // CPU-seconds per second of the recorder's own sound threads, when known
};

Figures Record(const char* sceneName, int frameRate, int seconds, int mode, const char* modeName,
               bench::TimerRecordingView::Timer timer, bool press, bool rings, SoundSources sources = {},
               AudioEndpoints* endpoints = nullptr) {
    const auto folder = std::filesystem::temp_directory_path() / "glimwell-bench";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // what a run that was cut off left
    std::filesystem::create_directories(folder / "in");
    ScreenCapturer capturer;
    FrameStore store;
    bench::TimerRecordingView view(frameRate, mode, timer);
    view.HighlightClicks(rings);
    clicksMade = 0;
    const UINT_PTR clickTimer = press ? SetTimer(nullptr, 0, 1000, ClickTimer) : 0;
    SteadyRecordingClock clock;
    std::unique_ptr<BenchSound> sound;
    if (endpoints && (sources.microphone || sources.system))
        sound = std::make_unique<BenchSound>(sources, *endpoints, folder / "in");
    RecordingController controller(RecordingParts{view, capturer, store, clock, nullptr, sound.get()});
    view.Drive(controller);

    const double cpuStart = bench::CpuSeconds();
    const double serverStart = WineServerCpuSeconds();
    const double start = bench::NowMilliseconds();
    controller.StartRecording();
    bench::PumpMessages(seconds * 1000);
    const double elapsed = bench::NowMilliseconds() - start;
    const int missed = controller.MissedPeriods();
    const bool hooked = capturer.ClickHookRunning();
    controller.StopRecording();  // drains the workers and releases the capturer
    const double cpu = bench::CpuSeconds() - cpuStart;
    const double server = serverStart >= 0 ? WineServerCpuSeconds() - serverStart : -1;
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
    const std::uintmax_t tracks = TrackBytes(folder / "in");
    const std::uintmax_t packed = PackedSize(store, folder);
    Figures figures;
    figures.cpu = recorded > 0 ? cpu / recorded : 0.0;
    figures.server = server >= 0 && recorded > 0 ? server / recorded : -1;
    figures.tracks = recorded > 0 ? tracks / 1e6 * 60.0 / recorded : 0.0;
    figures.packed = recorded > 0 ? packed / 1e6 * 60.0 / recorded : 0.0;
    std::printf("%-6s %-6s %2d fps, timer %s (%.0f ticks per second): frames %zu for %zu periods, captured %zu "
                "(%.1f%%), CPU %.4f s per recorded second, frames %.1f MB, packed %.2f MB per minute, peak working set "
                "%.1f MB\n",
                sceneName, modeName, frameRate,
                timer == bench::TimerRecordingView::Timer::OncePerPeriod ? "once per period" : "every clock tick",
                view.Ticks() * 1000.0 / elapsed, frames, periods, captured,
                periods ? 100.0 * static_cast<double>(captured) / static_cast<double>(periods) : 0.0, figures.cpu,
                store.Size() / 1e6, figures.packed, memory.PeakWorkingSetSize / 1e6);
    std::fflush(stdout);
    return figures;
}

// The threads of this process now.
std::vector<DWORD> ThreadIds() {
    std::vector<DWORD> ids;
    ScopedKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
    return ids;
}

// The recorder's own threads among those that a start made (the capture thread and the track's
// worker): the ones without a name, since the system's audio threads that a device brings into
// the process (and the stand-in's timer thread) are named. Their CPU is read while they run.
class OwnThreads {
public:
    explicit OwnThreads(const std::vector<DWORD>& before) {
        using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
        const auto describe = reinterpret_cast<Describe>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
        if (!describe) return;
        for (DWORD id : ThreadIds()) {
            if (std::find(before.begin(), before.end(), id) != before.end()) continue;
            ScopedKernelHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
            PWSTR name = nullptr;
            if (!thread || FAILED(describe(thread.Get(), &name))) continue;
            const bool named = name && *name;
            LocalFree(name);
            if (!named) threads_.push_back(std::move(thread));
        }
        known_ = true;
    }
    // CPU-seconds of those threads so far; negative when they cannot be told apart.
    double CpuSeconds() const {
        if (!known_) return -1;
        double seconds = 0;
        for (const ScopedKernelHandle& thread : threads_) {
            FILETIME created, exited, kernel, user;
            if (!GetThreadTimes(thread.Get(), &created, &exited, &kernel, &user)) continue;
            for (const FILETIME& t : {kernel, user})
                seconds += static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
        }
        return seconds;
    }

private:
    std::vector<ScopedKernelHandle> threads_;
    bool known_ = false;
};

// The sound recording alone, without a picture: all the process does is the source's work.
Figures RecordSoundAlone(SoundSources sources, AudioEndpoints& endpoints, int seconds) {
    const auto folder = std::filesystem::temp_directory_path() / "glimwell-bench-sound";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // what a run that was cut off left
    std::filesystem::create_directories(folder);
    Figures figures;
    {
        SoundRecording recording(&endpoints);
        std::vector<std::wstring> failures;
        const double cpuStart = bench::CpuSeconds();
        const double serverStart = WineServerCpuSeconds();
        const std::vector<DWORD> before = ThreadIds();
        recording.Start(sources, folder, 125, failures);
        for (const std::wstring& failure : failures) std::printf("sound: %s\n", Utf8(failure).c_str());
        const OwnThreads own(before);
        Sleep(static_cast<DWORD>(seconds) * 1000);
        const double ownCpu = own.CpuSeconds();
        figures.own = ownCpu >= 0 ? ownCpu / seconds : -1;
        recording.Finish(seconds * 1000);
        figures.cpu = (bench::CpuSeconds() - cpuStart) / seconds;
        if (serverStart >= 0) figures.server = (WineServerCpuSeconds() - serverStart) / seconds;
    }
    figures.tracks = TrackBytes(folder) / 1e6 * 60.0 / seconds;
    std::filesystem::remove_all(folder, ec);
    return figures;
}

// The device side of a source alone: its device opened and started as the capture thread opens
// it, and nothing read. Under Wine the audio engine's work for the stream (the PulseAudio client
// and its timer; on Windows, the audio service's process) runs in this process, and the
// stand-in's device signals its event from here; this is that share of a source's figure.
Figures RunDeviceAlone(SoundSource source, AudioEndpoints& endpoints, int seconds) {
    constexpr REFERENCE_TIME kCaptureBuffer = 5'000'000;  // the capture thread's buffer, 500 ms
    Figures figures;
    std::thread([&] {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            ComPtr<IAudioClient> client;
            ComPtr<IAudioCaptureClient> capture;
            ScopedKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
            std::wstring name;
            WAVEFORMATEX* mix = nullptr;
            const double cpuStart = bench::CpuSeconds();
            const double serverStart = WineServerCpuSeconds();
            const DWORD loopback = source == SoundSource::System ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0;
            if (SUCCEEDED(endpoints.OpenDefault(source, client.Put(), name)) &&
                SUCCEEDED(client->GetMixFormat(&mix)) &&
                SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | loopback,
                                             kCaptureBuffer, 0, mix, nullptr)) &&
                SUCCEEDED(client->SetEventHandle(event.Get())) &&
                SUCCEEDED(client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture.Put()))) &&
                SUCCEEDED(client->Start())) {
                Sleep(static_cast<DWORD>(seconds) * 1000);
                client->Stop();
            } else {
                std::printf("(the device did not open) ");
            }
            CoTaskMemFree(mix);
            figures.cpu = (bench::CpuSeconds() - cpuStart) / seconds;
            if (serverStart >= 0) figures.server = (WineServerCpuSeconds() - serverStart) / seconds;
        }
        if (SUCCEEDED(com)) CoUninitialize();
    }).join();
    return figures;
}

// The office scene recorded without sound, with the microphone and with the computer's sound,
// and each source alone, in turn for `rounds` rounds; the medians of each, side by side.
void CompareSound(const char* sceneName, int frameRate, int seconds, int mode, const char* modeName,
                  bench::TimerRecordingView::Timer timer, int rounds) {
    bench::StandInSystemSound endpoints;
    struct Variant {
        const char* name;
        SoundSources sources;
        bool alone;
        std::vector<Figures> runs;
    };
    Variant variants[] = {
        {"no sound", {}, false, {}},
        {"microphone", {true, false, false}, false, {}},
        {"system sound", {false, true, false}, false, {}},
        {"microphone alone", {true, false, false}, true, {}},
        {"system sound alone", {false, true, false}, true, {}},
        {"microphone device", {true, false, false}, true, {}},
        {"system sound device", {false, true, false}, true, {}},
    };
    for (int round = 0; round < rounds; ++round)
        for (Variant& v : variants) {
            std::printf("%s: ", v.name);
            const bool device = std::string_view(v.name).ends_with("device");
            const SoundSource source = v.sources.microphone ? SoundSource::Microphone : SoundSource::System;
            v.runs.push_back(device    ? RunDeviceAlone(source, endpoints, seconds)
                             : v.alone ? RecordSoundAlone(v.sources, endpoints, seconds)
                                       : Record(sceneName, frameRate, seconds, mode, modeName, timer, false, false,
                                              v.sources, &endpoints));
            if (v.alone) {
                std::printf("CPU %.4f s per second", v.runs.back().cpu);
                if (v.runs.back().own >= 0) std::printf(" (its capture and track threads %.4f)", v.runs.back().own);
                std::printf(", tracks %.3f MB per minute\n", v.runs.back().tracks);
            }
            std::fflush(stdout);
        }
    auto median = [](const Variant& v, double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : v.runs) values.push_back(f.*field);
        return bench::Median(values);
    };
    const double base = median(variants[0], &Figures::cpu);
    const double baseServer = median(variants[0], &Figures::server);
    std::printf("\n%s %s %d fps, %d s runs, medians of %d (Opus %d bit/s per channel, complexity %d):\n", sceneName,
                modeName, frameRate, seconds, rounds, kOpusBitsPerChannel, kOpusComplexity);
    for (const Variant& v : variants) {
        if (&v == &variants[5]) std::printf("  the devices alone (opened and started, nothing read):\n");
        const double cpu = median(v, &Figures::cpu), server = median(v, &Figures::server);
        std::printf("  %-19s CPU %.4f s per recorded second", v.name, cpu);
        if (!v.alone && &v != &variants[0]) std::printf(" (%+.4f)", cpu - base);
        if (server >= 0) {
            std::printf(", Wine server %.4f", server);
            if (!v.alone && &v != &variants[0]) std::printf(" (%+.4f)", server - baseServer);
        }
        if (std::string_view(v.name).ends_with("device")) {
            std::printf("\n");
            continue;
        }
        std::printf(", tracks %.3f MB per minute", median(v, &Figures::tracks));
        if (!v.alone) std::printf(", packed %.2f MB per minute", median(v, &Figures::packed));
        std::printf("\n");
    }
    for (int i = 3; i < 5; ++i)
        std::printf("  %s, the recorder's own work: its capture and track threads %.4f s per recorded second; "
                    "alone less its device %.4f\n",
                    variants[i].name, median(variants[i], &Figures::own),
                    median(variants[i], &Figures::cpu) - median(variants[i + 2], &Figures::cpu));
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
    const auto soundArg = std::find(args.begin(), args.end(), "sound");
    const bool sound = soundArg != args.end();
    if (sound) args.erase(soundArg);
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
        if (chosen.find(static_cast<char>('0' + m.mode)) != std::string::npos && sound)
            CompareSound(sceneName.c_str(), frameRate, seconds, m.mode, m.name, timer, kSoundRounds);
        else if (chosen.find(static_cast<char>('0' + m.mode)) != std::string::npos)
            Record(sceneName.c_str(), frameRate, seconds, m.mode, m.name, timer, clicks || presses, clicks);
    return 0;
}
