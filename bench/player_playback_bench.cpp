// The player at full-screen size: playback speed (recorded time / played time) and the
// process's CPU seconds per second of playback, for a whole-screen scroll at 10 and 25 fps, a
// 640 x 360 video area at 25 fps and office work at 10 fps, each encoded in the three presets
// (JPEG "高速压缩", PNG "平衡压缩", BMP "质量压缩") as the recorder encodes them; the cost of one
// whole-canvas paint with GDI's HALFTONE and COLORONCOLOR StretchBlt and with GDI+; and, for a 60-minute
// recording, how long the checkpoint pass takes and the seek latency at ten positions. Each
// recording is written to a file first and played from it, as the player plays any recording.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "recording_writer.h"
#include "format/frame_format.h"
#include "platform/gdiplus_session_win.h"
#include "play/player_window_win.h"
#include "record/region_encoder.h"

using namespace glimwell;
using namespace glimwell::bench;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRuns = 3;
constexpr const char* kPresetNames[] = {"", "JPEG (高速压缩)", "PNG (平衡压缩)", "BMP (质量压缩)"};
// The recorder cuts a large change into bands, two per encoding worker (two cores here).
constexpr int kBands = 4;

namespace fs = std::filesystem;

// Writes `entry` as the frames entry of the recording `name` at the given period; returns its path.
fs::path WriteRecording(const Bytes& entry, int periodMs, const std::string& name = "recording") {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / "glimwell-player-bench";
    fs::create_directories(folder, ec);
    const fs::path path = folder / (name + ".vx");
    fs::remove(path, ec);
    ArchiveWriter zip(path);
    constexpr std::size_t kChunk = 64u << 20;
    zip.Open(kFramesEntryName, true);
    for (std::size_t at = 0; at < entry.size(); at += kChunk)
        zip.Write(ByteView(entry).subspan(at, std::min(kChunk, entry.size() - at)));
    zip.Finish(periodMs);
    return path;
}

// A 32-bit top-down picture drawn with GDI.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        ScopedGetDc screen(nullptr);
        void* bits = nullptr;
        bitmap_.Reset(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        dc_.Reset(CreateCompatibleDC(screen.Get()));
        SelectObject(dc_.Get(), bitmap_.Get());
        bits_ = static_cast<std::uint8_t*>(bits);
    }
    HDC Dc() const { return dc_.Get(); }
    PixelView Part(int x, int y, int w, int h) const {
        GdiFlush();
        return PixelView{bits_ + (static_cast<std::size_t>(y) * width_ + x) * 4, width_ * 4, w, h, 32};
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    ScopedBitmap bitmap_;
    ScopedMemoryDc dc_;
    std::uint8_t* bits_ = nullptr;
};

void DrawDesktop(Canvas& canvas) {
    RECT all{0, 0, canvas.Width(), canvas.Height()};
    FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SelectObject(canvas.Dc(), GetStockObject(DEFAULT_GUI_FONT));
    const wchar_t line[] = L"The quick brown fox jumps over the lazy dog 0123456789 (){}[] ";
    for (int y = 4, n = 0; y < canvas.Height() - 14; y += 16, ++n)
        for (int x = 4 + (n % 3) * 7; x < canvas.Width(); x += 420) TextOutW(canvas.Dc(), x, y, line, 62);
    for (int i = 0; i < 8; ++i) {
        RECT band{0, 700 + i * 40, canvas.Width(), 740 + i * 40};
        ScopedBrush brush(CreateSolidBrush(RGB(30 * i, 200 - 20 * i, 120)));
        FillRect(canvas.Dc(), &band, brush.Get());
    }
}

// A terminal's worth of text lines, three screens tall, to scroll through.
void DrawTerminal(Canvas& canvas) {
    RECT all{0, 0, canvas.Width(), canvas.Height()};
    FillRect(canvas.Dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), RGB(200, 200, 200));
    SelectObject(canvas.Dc(), GetStockObject(ANSI_FIXED_FONT));
    for (int y = 0, n = 0; y < canvas.Height(); y += 16, ++n) {
        wchar_t text[200];
        const int length = swprintf(text, 200, L"%06d  drwxr-xr-x  build/native/CMakeFiles/glimwell_core.dir/src/play/"
                                                L"frame_decoder.cpp.o  %d bytes  ok %x",
                                    n, n * 7919 % 100000, n * 2654435761u);
        TextOutW(canvas.Dc(), 8 + (n % 5) * 16, y, text, length);
    }
}

class FrameBuilder {
public:
    explicit FrameBuilder(int mode) : encoder_(static_cast<CompressionMode>(mode), 90) {}
    void Add(const PixelView& view, int x, int y) { encoder_.Encode(view, x, y, frame_); }
    void AddBanded(const Canvas& canvas, int sourceY) {
        const int rows = (kHeight + kBands - 1) / kBands;
        for (int top = 0; top < kHeight; top += rows)
            Add(canvas.Part(0, sourceY + top, kWidth, std::min(rows, kHeight - top)), 0, top);
    }
    Bytes Take() { return std::exchange(frame_, {}); }

private:
    RegionEncoder encoder_;
    Bytes frame_;
};

struct Workload {
    const char* name;
    int fps;
    int frames;
    std::function<Bytes(int mode, int frame)> make;
};

// The frames entry: every frame followed by the delimiter.
Bytes Entry(const Workload& workload, int mode) {
    Bytes entry;
    for (int i = 0; i < workload.frames; ++i) {
        const Bytes frame = workload.make(mode, i);
        entry.insert(entry.end(), frame.begin(), frame.end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    return entry;
}

struct PlayResult {
    double firstFrameMs = 0;
    double speed = 0;
    double cpuPerSecond = 0;
    double peakMb = 0;
};

// Plays the recording from the press of Play to its end. The first frame is due when it is
// shown, and the last one ends a period after it is due: played time runs from the first frame
// shown to the end, and the start-up (opening the file, decoding the first frame) is its own figure.
PlayResult Play(const fs::path& recording, int frames, int fps) {
    PlaybackState state;
    state.recordingPath = recording.wstring();
    ProgressStrip strip;
    PlayerWindow player(state, strip);
    PlayResult result;
    if (!player.Create()) return result;
    PumpMessages(300);
    WorkingSetSampler memory;
    const double pressed = NowMilliseconds();
    player.Play();
    MSG msg;
    const auto pump = [&] {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return true;
    };
    while (player.Exists() && state.currentFrame == 0 && pump()) {
    }
    const double cpu = CpuSeconds();
    const double start = NowMilliseconds();
    result.firstFrameMs = start - pressed;
    while (player.Exists() && (player.Loading() || player.TimerPeriod() != 0) && pump()) {
    }
    const double played = NowMilliseconds() - start;
    result.speed = frames * (1000.0 / fps) / played;
    result.cpuPerSecond = (CpuSeconds() - cpu) / (played / 1000.0);
    result.peakMb = memory.PeakMb();
    return result;
}

struct RecordingToPlay {
    const char* workload;
    int mode;
    int fps;
    int frames;
    fs::path path;
};

// Writes the recordings of the workloads whose name holds `only` (all for an empty one) to files.
// The pictures they are drawn from go before anything plays, so that the process's working set
// while playing is the player's.
std::vector<RecordingToPlay> WriteWorkloads(const std::string& only) {
    Canvas desktop(kWidth, kHeight);
    DrawDesktop(desktop);
    Canvas terminal(kWidth, kHeight * 3);
    DrawTerminal(terminal);
    Canvas video(640, 360);
    Canvas office(kWidth, kHeight);
    DrawDesktop(office);

    const auto scroll = [&](int mode, int frame) {
        FrameBuilder builder(mode);
        builder.AddBanded(terminal, (frame * 48) % (kHeight * 2));
        return builder.Take();
    };
    const auto videoArea = [&](int mode, int frame) {
        FrameBuilder builder(mode);
        if (frame == 0) builder.AddBanded(desktop, 0);
        for (int band = 0; band < 12; ++band) {
            RECT stripe{0, band * 30, 640, band * 30 + 30};
            ScopedBrush brush(CreateSolidBrush(RGB((band * 20 + frame * 7) % 256, (frame * 3) % 256, 255 - band * 20)));
            FillRect(video.Dc(), &stripe, brush.Get());
        }
        RECT block{(frame * 9) % 560, (frame * 5) % 280, (frame * 9) % 560 + 80, (frame * 5) % 280 + 80};
        FillRect(video.Dc(), &block, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        builder.Add(video.Part(0, 0, 640, 360), 600, 300);
        return builder.Take();
    };
    const auto officeWork = [&](int mode, int frame) {
        FrameBuilder builder(mode);
        if (frame == 0) builder.AddBanded(office, 0);
        // Typing: a word appears, the caret blinks; every tenth frame a dialog-sized change.
        const wchar_t word[] = L"word ";
        TextOutW(office.Dc(), 100 + (frame % 60) * 30, 200, word, 5);
        builder.Add(office.Part(96 + (frame % 60) * 30, 196, 48, 24), 96 + (frame % 60) * 30, 196);
        RECT caret{612, 200, 614, 220};
        InvertRect(office.Dc(), &caret);
        builder.Add(office.Part(608, 196, 16, 32), 608, 196);
        if (frame % 10 == 0) {
            RECT window{300 + frame, 300, 900 + frame, 700};
            InvertRect(office.Dc(), &window);
            builder.Add(office.Part(300 + frame, 300, 600, 400), 300 + frame, 300);
        }
        return builder.Take();
    };
    const Workload workloads[] = {
        {"whole-screen scroll, 10 fps", 10, 100, scroll},
        {"whole-screen scroll, 25 fps", 25, 250, scroll},
        {"video area 640 x 360, 25 fps", 25, 250, videoArea},
        {"office work, 10 fps", 10, 100, officeWork},
    };
    std::vector<RecordingToPlay> recordings;
    for (const Workload& workload : workloads) {
        if (std::string(workload.name).find(only) == std::string::npos) continue;
        for (int mode = 1; mode <= 3; ++mode) {
            const std::string name = "playback-" + std::to_string(recordings.size());
            recordings.push_back({workload.name, mode, workload.fps, workload.frames,
                                  WriteRecording(Entry(workload, mode), 1000 / workload.fps, name)});
        }
    }
    return recordings;
}

// `only`: a part of a workload's name, to play that one alone; empty for all.
void PlaybackFigures(const std::string& only) {
    const std::vector<RecordingToPlay> recordings = WriteWorkloads(only);
    std::printf("Playback at full-screen size (%d x %d picture), median of %d runs\n", kWidth, kHeight, kRuns);
    std::printf("%-30s %-16s %12s %8s %12s %10s\n", "workload", "preset", "first ms", "speed", "CPU s / s",
                "peak MB");
    for (const RecordingToPlay& recording : recordings) {
        std::vector<double> firsts, speeds, cpus, peaks;
        for (int run = 0; run < kRuns; ++run) {
            const PlayResult r = Play(recording.path, recording.frames, recording.fps);
            firsts.push_back(r.firstFrameMs);
            speeds.push_back(r.speed);
            cpus.push_back(r.cpuPerSecond);
            peaks.push_back(r.peakMb);
        }
        std::printf("%-30s %-16s %12.0f %8.3f %12.2f %10.0f\n", recording.workload, kPresetNames[recording.mode],
                    Median(firsts), Median(speeds), Median(cpus), Median(peaks));
        std::fflush(stdout);
        std::error_code ec;
        fs::remove(recording.path, ec);
    }
}

void PaintFigures() {
    Canvas desktop(kWidth, kHeight);
    DrawDesktop(desktop);
    FrameBuilder builder(2);
    builder.AddBanded(desktop, 0);
    const Bytes frame = builder.Take();
    PlaybackState state;
    ProgressStrip strip;
    PlayerWindow player(state, strip, {});
    if (!player.Create()) return;
    PumpMessages(300);
    player.Renderer().DrawFrame(frame);
    std::printf("\nOne whole-canvas paint of the scaled view, median of 15\n");
    const struct {
        FitScaler scaler;
        PaintQuality quality;
        const char* name;
    } ways[] = {{FitScaler::Gdi, PaintQuality::Smooth, "GDI StretchBlt HALFTONE"},
                {FitScaler::Gdi, PaintQuality::Fast, "GDI StretchBlt COLORONCOLOR"},
                {FitScaler::GdiPlus, PaintQuality::Smooth, "GDI+ high-quality bilinear"}};
    for (const auto& way : ways) {
        player.Renderer().SetFitScaler(way.scaler);
        std::vector<double> times;
        for (int i = 0; i < 15; ++i) {
            const double start = NowMilliseconds();
            player.Renderer().PaintPictureArea({0, 0, kWidth, kHeight}, way.quality);
            times.push_back(NowMilliseconds() - start);
        }
        std::printf("%-28s %8.1f ms\n", way.name, Median(times));
    }
}

// A 60-minute office recording at 10 fps: a whole desktop first, then typing and a caret every
// frame and a dialog-sized change every ten seconds.
void SeekFigures() {
    constexpr int kFps = 10, kFrames = 60 * 60 * kFps;
    Canvas office(kWidth, kHeight);
    DrawDesktop(office);
    Bytes entry;
    const auto append = [&entry](const Bytes& frame) {
        entry.insert(entry.end(), frame.begin(), frame.end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    };
    FrameBuilder builder(2);
    builder.AddBanded(office, 0);
    append(builder.Take());
    builder.Add(office.Part(600, 196, 32, 32), 600, 196);
    const Bytes caret = builder.Take();
    std::vector<Bytes> changes;
    for (int i = 0; i < 8; ++i) {
        RECT window{300 + 40 * i, 300, 900 + 40 * i, 700};
        InvertRect(office.Dc(), &window);
        builder.Add(office.Part(300 + 40 * i, 300, 600, 400), 300 + 40 * i, 300);
        changes.push_back(builder.Take());
    }
    for (int i = 1; i < kFrames; ++i) append(i % 100 == 0 ? changes[(i / 100) % changes.size()] : caret);

    const double entryMb = entry.size() / 1e6;
    const fs::path recording = WriteRecording(entry, 1000 / kFps);
    Bytes().swap(entry);
    PlaybackState state;
    state.recordingPath = recording.wstring();
    ProgressStrip strip;
    PlayerWindow player(state, strip);
    if (!player.Create()) return;
    WorkingSetSampler memory;
    PumpMessages(300);
    const double start = NowMilliseconds();
    player.SeekTo(0);
    while (!player.CheckpointsReady()) PumpMessages(20);
    std::printf("\n60-minute recording at 10 fps (%d frames, %.0f MB): checkpoint pass %.1f s\n", kFrames,
                entryMb, (NowMilliseconds() - start) / 1000);
    std::printf("seek latency (ms) at ten positions:");
    std::vector<double> latencies;
    for (int i = 0; i < 10; ++i) {
        const std::int64_t target = (kFrames - 1) * (i * 7 % 10 + 1) / 10 - 37 * i;
        const double begin = NowMilliseconds();
        player.SeekTo(target);
        MSG msg;
        while (player.Seeking() && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        latencies.push_back(NowMilliseconds() - begin);
        std::printf(" %.0f", latencies.back());
    }
    std::printf("\nmedian %.0f ms, slowest %.0f ms; peak working set %.0f MB\n", Median(latencies),
                *std::max_element(latencies.begin(), latencies.end()), memory.PeakMb());
}

}  // namespace

int main(int argc, char** argv) {
    GdiplusSession gdiplus;
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "paint") PaintFigures();
    if (only.empty() || only == "seek") SeekFigures();
    if (only.empty() || only == "play") PlaybackFigures(argc > 2 ? argv[2] : "");
    return 0;
}
