// A long recording of a busy screen at 25 frames per second in each compression mode, made as
// the program makes it: the recording controller ticks on the timer, the encoding workers hand
// the frames to the recording file writer, which streams them to disk and packs the archive at
// Stop. Prints the peak working set up to 1, 5 and 10 minutes (and the end), the frames written
// against the periods that passed, the time Stop took and the part of it spent packing, and how
// long the GUI thread took to answer a message while Stop ran.
// Usage: streamed_recording_bench.exe [seconds per mode, default 600] [modes, default 123]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "format/recording_file.h"
#include "record/recording_controller.h"
#include "record/packing_progress_win.h"
#include "record/recording_file_writer_win.h"
#include "record/screen_capturer_win.h"
#include "timer_recording_view.h"

namespace {

using namespace glimwell;

constexpr int kFrameRate = 25;
constexpr int kMarks[] = {60, 300, 600};  // seconds at which the peak so far is reported
constexpr DWORD kProbeStepMs = 20;        // how often the probe thread asks the GUI thread
constexpr UINT kProbeTimeoutMs = 60000;

class BenchHost : public RecordingFileWindow {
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
    // Answers Cancel to every question; keeps the last error or warning for the report.
    MessageResult ShowMessage(std::wstring_view text, std::wstring_view, UINT style) override {
        if (style & (MB_ICONERROR | MB_ICONWARNING)) {
            lastFailure.resize(text.size() * 3);
            lastFailure.resize(static_cast<std::size_t>(
                WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), lastFailure.data(),
                                    static_cast<int>(lastFailure.size()), nullptr, nullptr)));
        }
        return MessageResult::Cancel;
    }
    std::string lastFailure;  // UTF-8

private:
    std::wstring root_;
};

// The writer as the main window's recording peers drive it: begun at start, finished (capture
// released, archive packed) at Stop, after the controller has drained the encoders.
class WriterPeer final : public RecordingWriter {
public:
    WriterPeer(RecordingFileWriter& writer, CaptureSource& capture) : writer_(writer), capture_(capture) {}
    bool BeginRecording() override { return writer_.Begin(); }
    void WriteRecording() override {
        framesWritten = writer_.Spool() ? writer_.Spool()->FramesAppended() : 0;
        const double start = bench::NowMilliseconds();
        writer_.Finish([this] { capture_.Release(); });
        packMs = bench::NowMilliseconds() - start;
    }
    std::uint64_t framesWritten = 0;
    double packMs = 0;

private:
    RecordingFileWriter& writer_;
    CaptureSource& capture_;
};

// When the writer began to close its progress window (0: not yet), seen by a hook on the GUI
// thread. Under Wine without a window manager, taking down a captioned window waits two seconds
// for a window-manager reply that never comes; the benchmark shows that time apart from packing.
std::atomic<double> progressClosingMs{0};

LRESULT CALLBACK WatchProgressWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_DESTROYWND) {
        wchar_t caption[64] = {};
        GetWindowTextW(reinterpret_cast<HWND>(wParam), caption, static_cast<int>(std::size(caption)));
        if (std::wstring_view(caption) == kPackingCaption && progressClosingMs == 0)
            progressClosingMs = bench::NowMilliseconds();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Asks the GUI thread to answer (WM_NULL to the view's window) every few milliseconds, from the
// moment Stop begins until it has returned. Each answer's time counts from its sending; the GUI
// thread keeps dispatching until the last question is answered, so a question that Stop left
// waiting is timed to when the thread was free again, not to the timeout.
struct AnswerProbe {
    struct Answer {
        double sentMs, tookMs;
    };
    std::vector<Answer> answers;
    int unanswered = 0;

    template <typename Stop>
    void During(HWND window, Stop stop) {
        enum Phase { Waiting, Running, Over };
        std::atomic<int> phase{Waiting};
        std::atomic<bool> done{false};
        std::thread probe([&] {
            while (phase == Waiting) Sleep(1);
            while (phase == Running) {
                const double sent = bench::NowMilliseconds();
                DWORD_PTR reply = 0;
                if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kProbeTimeoutMs, &reply)) ++unanswered;
                answers.push_back({sent, bench::NowMilliseconds() - sent});
                Sleep(kProbeStepMs);
            }
            done = true;
        });
        phase = Running;
        stop();
        phase = Over;
        while (!done) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(1);
        }
        probe.join();
    }
    // The answer times up to `endMs` (a wait that went on past it counts up to it).
    std::vector<double> Before(double endMs) const {
        std::vector<double> took;
        for (const Answer& a : answers)
            if (a.sentMs < endMs) took.push_back(std::min(a.tookMs, endMs - a.sentMs));
        return took;
    }
};

double Longest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void Record(int seconds, int mode, const char* modeName) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "glimwell-streamed-bench";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    BenchHost host(root.wstring());
    ScreenCapturer capturer;
    RecordingFileWriter writer(host);
    WriterPeer peer(writer, capturer);
    bench::TimerRecordingView view(kFrameRate, mode);
    SteadyRecordingClock clock;
    RecordingController controller(RecordingParts{view, capturer, writer, clock, nullptr, nullptr, &peer});
    view.Drive(controller);

    bench::WorkingSetSampler sampler;
    const double start = bench::NowMilliseconds();
    controller.StartRecording();
    // The controller counts periods from the end of StartRecording, on this clock.
    const std::int64_t runStartMs = clock.NowMs();
    if (controller.State() != RecordingState::Recording) {
        std::printf("%-6s cannot begin: %s\n", modeName, host.lastFailure.c_str());
        return;
    }
    std::vector<double> peakAtMark;
    for (int mark : kMarks) {
        if (mark > seconds) break;
        bench::PumpMessages(static_cast<int>(start + mark * 1000.0 - bench::NowMilliseconds()));
        peakAtMark.push_back(sampler.PeakMb());
    }
    bench::PumpMessages(static_cast<int>(start + seconds * 1000.0 - bench::NowMilliseconds()));
    const std::int64_t periods = (clock.NowMs() - runStartMs) / FramePeriodMs(kFrameRate);
    const double recordingPeak = sampler.PeakMb();

    AnswerProbe probe;
    progressClosingMs = 0;
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchProgressWindow, nullptr, GetCurrentThreadId());
    const double stopStart = bench::NowMilliseconds();
    probe.During(view.Handle(), [&] { controller.StopRecording(); });
    const double stopEnd = bench::NowMilliseconds();
    if (hook) UnhookWindowsHookEx(hook);
    const double closing = progressClosingMs > 0 ? progressClosingMs.load() : stopEnd;
    const std::vector<double> whilePacking = probe.Before(closing);
    const std::vector<double> all = probe.Before(stopEnd + kProbeTimeoutMs);

    const std::filesystem::path archive = root / "SaveFiles" / "bench.vx";
    const std::uintmax_t archiveBytes = std::filesystem::file_size(archive, ec);
    std::printf("%-6s peak working set:", modeName);
    for (std::size_t i = 0; i < peakAtMark.size(); ++i) std::printf(" %d min %.1f MB,", kMarks[i] / 60, peakAtMark[i]);
    std::printf(" end %.1f MB, with Stop %.1f MB; frames written %llu for %lld periods (%d captured, %d empty for "
                "missed periods); archive %.1f MB; Stop %.0f ms (writer %.0f ms, of which closing the progress "
                "window %.0f ms); GUI answers during Stop: %zu, median %.1f ms, longest until the progress window "
                "closes %.1f ms, longest in all %.1f ms, %d unanswered\n",
                recordingPeak, sampler.PeakMb(), static_cast<unsigned long long>(peer.framesWritten),
                static_cast<long long>(periods), controller.Ticks() - controller.MissedPeriods(),
                controller.MissedPeriods(), archiveBytes / 1e6, stopEnd - stopStart, peer.packMs, stopEnd - closing,
                all.size(), bench::Median(all), Longest(whilePacking), Longest(all), probe.unanswered);
    if (!host.lastFailure.empty()) std::printf("       failure shown: %s\n", host.lastFailure.c_str());
    std::fflush(stdout);
    std::filesystem::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    const std::string chosen = argc > 2 ? argv[2] : "123";
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    bench::DesktopLikeWindow desktop(width, height);
    bench::BusyScreen busy;
    std::printf("busy screen %dx%d, %d s per mode at %d frames per second, streamed to disk\n", width, height, seconds,
                kFrameRate);
    const struct { int mode; const char* name; } modes[] = {{1, "Jpeg"}, {2, "Png"}, {3, "Bitmap"}};
    for (const auto& m : modes)
        if (chosen.find(static_cast<char>('0' + m.mode)) != std::string::npos) Record(seconds, m.mode, m.name);
    return 0;
}
