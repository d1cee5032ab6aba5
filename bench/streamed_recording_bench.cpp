// A long recording of a busy screen at 25 frames per second in each compression mode, through
// the recording file writer as the program uses it: frames streamed to disk while recording,
// packed at the end. Prints the peak working set up to 1, 5 and 10 minutes (and the end), the
// frames written against the ticks that were due, the time Stop took to pack, and the longest
// time the GUI thread took to answer a message during packing.
// Usage: streamed_recording_bench.exe [seconds per mode, default 600] [modes, default 123]
#include <windows.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "format/recording_file.h"
#include "record/recording_file_writer_win.h"
#include "record/screen_capturer_win.h"

namespace {

using namespace glimwell;

constexpr int kFrameRate = 25;
constexpr UINT_PTR kRecordTimer = 1;
constexpr int kMarks[] = {60, 300, 600};  // seconds at which the peak so far is reported
constexpr DWORD kProbeStepMs = 20;        // how often the probe thread asks the GUI thread

double WorkingSetMb() {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return memory.WorkingSetSize / 1e6;
}

class BenchHost : public RecordingFileHost {
public:
    explicit BenchHost(std::wstring root) : root_(std::move(root)) {}
    HWND OwnerWindow() const override { return nullptr; }
    std::wstring CacheFolderText() const override { return root_ + L"\\TempFiles\\"; }
    std::wstring SaveFolderText() const override { return root_ + L"\\SaveFiles\\"; }
    std::wstring FileNameText() const override { return L"bench"; }
    int FrameRate() const override { return kFrameRate; }
    std::wstring OverlayXText() const override { return L"0"; }
    std::wstring OverlayYText() const override { return L"0"; }
    std::wstring OverlayText() const override { return L""; }
    void SetFileNameText(const std::wstring&) override {}
    void ShowPreview(Bytes) override {}
    MessageResult ShowMessage(std::wstring_view text, std::wstring_view, UINT) override {
        lastMessage.assign(text);
        return MessageResult::Cancel;
    }
    std::wstring lastMessage;

private:
    std::wstring root_;
};

struct TickRecorder {
    ScreenCapturer* capturer;
    RecordingFileWriter* writer;
    double start = 0;
    std::size_t ticks = 0;
    double peakMb = 0;
    std::vector<double> peakAtMark;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TickRecorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && wParam == kRecordTimer && self) {
            self->writer->AppendFrame(self->capturer->CaptureFrame());
            ++self->ticks;
            self->peakMb = std::max(self->peakMb, WorkingSetMb());
            const double elapsed = (bench::NowMilliseconds() - self->start) / 1000;
            while (self->peakAtMark.size() < std::size(kMarks) && elapsed >= kMarks[self->peakAtMark.size()])
                self->peakAtMark.push_back(self->peakMb);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const std::string chosen = argc > 2 ? argv[2] : "123";
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    bench::DesktopLikeWindow desktop(width, height);
    bench::BusyScreen busy;

    WNDCLASSW cls{};
    cls.lpfnWndProc = TickRecorder::Proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"GlimwellBenchStreamed";
    RegisterClassW(&cls);

    std::printf("busy screen %dx%d, %d s per mode at %d frames per second, streamed to disk\n", width, height, seconds,
                kFrameRate);
    const struct { int mode; const char* name; } modes[] = {{1, "Jpeg"}, {2, "Png"}, {3, "Bitmap"}};
    for (const auto& m : modes) {
        if (chosen.find(static_cast<char>('0' + m.mode)) == std::string::npos) continue;
        const std::filesystem::path root = std::filesystem::temp_directory_path() / "glimwell-streamed-bench";
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        BenchHost host(root.wstring());
        ScreenCapturer capturer;
        RecordingFileWriter writer(host);
        if (!writer.Begin()) {
            std::printf("%-6s cannot begin: %ls\n", m.name, host.lastMessage.c_str());
            continue;
        }
        TickRecorder recorder{&capturer, &writer, 0, 0, 0, {}};
        HWND window = CreateWindowW(cls.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
        capturer.Setup(32, 15, false, 90, m.mode);
        recorder.start = bench::NowMilliseconds();
        SetTimer(window, kRecordTimer, static_cast<UINT>(FramePeriodMs(kFrameRate)), nullptr);
        bench::PumpMessages(seconds * 1000);
        KillTimer(window, kRecordTimer);
        const std::uint64_t appended = writer.Spool()->FramesAppended();

        // While Stop packs, a second thread asks the GUI thread to answer every few milliseconds.
        std::atomic<bool> packing = true;
        std::vector<double> answers;
        std::thread probe([&] {
            while (packing) {
                const double sent = bench::NowMilliseconds();
                DWORD_PTR reply = 0;
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &reply);
                answers.push_back(bench::NowMilliseconds() - sent);
                Sleep(kProbeStepMs);
            }
        });
        const double packStart = bench::NowMilliseconds();
        writer.Finish(nullptr, [&] { capturer.Teardown(); });
        const double packMs = bench::NowMilliseconds() - packStart;
        packing = false;
        probe.join();
        DestroyWindow(window);
        double worstAnswer = 0;
        for (double a : answers) worstAnswer = std::max(worstAnswer, a);

        const std::filesystem::path archive = root / "SaveFiles" / "bench.vx";
        const std::uintmax_t archiveBytes = std::filesystem::file_size(archive, ec);
        const std::size_t due = static_cast<std::size_t>(seconds) * kFrameRate;
        std::printf("%-6s peak working set:", m.name);
        for (std::size_t i = 0; i < recorder.peakAtMark.size(); ++i)
            std::printf(" %d min %.1f MB,", kMarks[i] / 60, recorder.peakAtMark[i]);
        std::printf(" end %.1f MB; frames written %llu of %zu ticks due (%zu ticks run); archive %.1f MB; "
                    "packing %.0f ms; GUI answer during packing median %.1f ms, longest %.1f ms\n",
                    recorder.peakMb, static_cast<unsigned long long>(appended), due, recorder.ticks,
                    archiveBytes / 1e6, packMs, bench::Median(answers), worstAnswer);
        std::fflush(stdout);
        std::filesystem::remove_all(root, ec);
    }
    return 0;
}
