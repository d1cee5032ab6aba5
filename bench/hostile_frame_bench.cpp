// Median times of what a hostile recording can ask of the player: loading a frames entry of
// delimiters only (one empty frame per 10 bytes) next to a legitimate recording of the same
// size, and one DrawFrame of frames built to take long (thousands of tiny records, records off
// the picture, screen-sized 1-bit images) on a 1920 x 1080 picture. A tick should stay near a second.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_support.h"
#include "format/frame_format.h"
#include "format/recording_file.h"
#include "platform/byte_io.h"
#include "platform/gdiplus_session_win.h"
#include "platform/wide_path.h"
#include "platform/zip_packer.h"
#include "play/frame_renderer_win.h"
#include "play/recording_loader.h"

using namespace glimwell;
using namespace glimwell::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;
constexpr int kPictureWidth = 1920;
constexpr int kPictureHeight = 1080;

Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
    const std::uint32_t size = rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t palette = bits <= 8 ? 4u << bits : 0;
    Bytes out;
    ByteWriter w(out);
    w.U8('B'); w.U8('M'); w.U32(size); w.U32(0); w.U32(54 + palette);
    w.U32(40); w.I32(width); w.I32(height); w.U16(1); w.U16(bits); w.U32(0); w.Zeros(20);
    for (std::uint32_t i = 0; i < palette; ++i) w.U8(static_cast<std::uint8_t>(i * 37));
    for (std::uint32_t i = 0; i < size; ++i) w.U8(static_cast<std::uint8_t>(i * 13));
    return out;
}

Bytes Repeat(const Bytes& record, int count) {
    Bytes out;
    out.reserve(record.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.insert(out.end(), record.begin(), record.end());
    return out;
}

Bytes RecordOf(std::int32_t x, std::int32_t y, const Bytes& payload) {
    Bytes out;
    AppendRegionRecord(out, x, y, payload);
    return out;
}

fs::path Pack(const fs::path& folder, const Bytes& frames) {
    fs::create_directories(folder / "src");
    std::ofstream(folder / "src" / WidePath(kFramesEntryFile), std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
    const Bytes config = BuildRecordingConfig(40, L"0", L"0", L"");
    std::ofstream(folder / "src" / WidePath(kConfigEntryFile), std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()), static_cast<std::streamsize>(config.size()));
    const fs::path archive = folder / "rec.vx";
    ZipPacker().PackFolder(folder / "src", archive);
    return archive;
}

double LoadMs(const fs::path& archive, std::int32_t& frames) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        PlaybackState state;
        const double start = NowMilliseconds();
        LoadRecording(state, archive, kPictureWidth, kPictureHeight);
        times.push_back(NowMilliseconds() - start);
        frames = state.frameCount;
    }
    return Median(times);
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "glimwell-hostile-bench";
    fs::remove_all(folder);

    // 20 MB either way: delimiters only, or frames of a 64 x 64 record each.
    const std::size_t entryBytes = 20u << 20;
    Bytes delimiters;
    while (delimiters.size() < entryBytes) delimiters.insert(delimiters.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    Bytes legitimate;
    const Bytes frame = RecordOf(16, 16, Bmp(64, 64, 32));
    while (legitimate.size() < entryBytes) {
        legitimate.insert(legitimate.end(), frame.begin(), frame.end());
        legitimate.insert(legitimate.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    std::printf("%-34s %10s %12s\n", "load (20 MB frames entry)", "frames", "median ms");
    for (const auto& [label, entry] : {std::pair{"legitimate 64 x 64 BMP frames", &legitimate},
                                       std::pair{"delimiters only", &delimiters}}) {
        const fs::path archive = Pack(folder / label, *entry);
        std::int32_t frames = 0;
        const double ms = LoadMs(archive, frames);
        std::printf("%-34s %10d %12.1f\n", label, frames, ms);
    }
    fs::remove_all(folder);

    GdiplusSession gdiplus;
    HWND canvas = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 720, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpMessages(200);
    const Bytes tiny = RecordOf(5, 5, Bmp(1, 1, 1));
    const Bytes screen1Bit = RecordOf(0, 0, Bmp(kPictureWidth, kPictureHeight, 1));
    const struct {
        const char* label;
        Bytes frame;
    } ticks[] = {
        {"20000 one-pixel 1-bit BMPs", Repeat(tiny, 20000)},
        {"20000 records off the picture", Repeat(RecordOf(-30000, -30000, Bmp(16, 16, 1)), 20000)},
        {"50 screen-sized 1-bit BMPs", Repeat(screen1Bit, 50)},
        {"one 8000 x 8000 1-bit BMP", RecordOf(0, 0, Bmp(8000, 8000, 1))},
    };
    std::printf("\nDrawFrame, picture %d x %d onto a 1280 x 720 canvas, stretch on\n", kPictureWidth, kPictureHeight);
    std::printf("%-34s %12s %12s\n", "frame", "bytes", "median ms");
    for (const auto& tick : ticks) {
        FrameRenderer renderer;
        renderer.Attach(canvas, kPictureWidth, kPictureHeight, true, Gdiplus::InterpolationModeHighQualityBilinear);
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            const double start = NowMilliseconds();
            renderer.DrawFrame(tick.frame);
            times.push_back(NowMilliseconds() - start);
        }
        renderer.Detach();
        std::printf("%-34s %12zu %12.1f\n", tick.label, tick.frame.size(), Median(times));
    }
    DestroyWindow(canvas);
    return 0;
}
