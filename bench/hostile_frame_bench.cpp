// Median times of what a hostile recording can ask of the player: loading a frames entry of
// delimiters only (one empty frame per 10 bytes) next to a legitimate recording of the same
// size; the cost of one record by kind and size (what the frame budget is weighed in); one
// DrawFrame of frames built to take long (thousands of tiny records, records off the picture,
// many screen-sized images) and of the heaviest frames our recorder writes (a whole screen in
// bands plus hundreds of small regions), on a 1920 x 1080 picture. A tick should stay near a second.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "format/frame_format.h"
#include "format/recording_file.h"
#include "platform/byte_io.h"
#include "platform/gdiplus_session_win.h"
#include "platform/wide_path.h"
#include "format/zip_packer.h"
#include "play/frame_renderer_win.h"
#include "format/frame_splitter.h"
#include "format/record_selection.h"
#include "format/frame_stream.h"
#include "format/recording_archive.h"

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
        const double start = NowMilliseconds();
        ArchiveStatus status;
        std::int32_t count = 0;
        if (const auto opened = RecordingArchive::Open(archive, status)) {
            FrameStream stream(opened);
            while (stream.Next()) ++count;
        }
        times.push_back(NowMilliseconds() - start);
        frames = count;
    }
    return Median(times);
}

// Pixels of noise (the dearest to decode) or of smooth content, as 32-bit BGRX rows top-down.
std::vector<std::uint32_t> Pixels(std::int32_t width, std::int32_t height, bool noise) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint32_t seed = 2026;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto x = static_cast<std::uint32_t>(i % static_cast<std::size_t>(width));
        pixels[i] = noise ? (seed >> 8) : ((x * 255 / static_cast<std::uint32_t>(width)) << 16) | 0x4080;
    }
    return pixels;
}

// A PNG or JPEG (quality 90, as the recorder's default) of the given pixels, through GDI+.
Bytes Encode(std::int32_t width, std::int32_t height, bool noise, bool jpeg) {
    std::vector<std::uint32_t> pixels = Pixels(width, height, noise);
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppRGB,
                                                   reinterpret_cast<BYTE*>(pixels.data()), &bitmap);
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
    CLSID encoder{};
    CLSIDFromString(jpeg ? L"{557CF401-1A04-11D3-9A73-0000F81EF32E}" : L"{557CF406-1A04-11D3-9A73-0000F81EF32E}",
                    &encoder);
    ULONG quality = 90;
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    CLSIDFromString(L"{1d5be4b5-fa4a-452d-9cdd-5db35105e7eb}", &parameters.Parameter[0].Guid);
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].Value = &quality;
    Bytes out;
    if (bitmap && stream &&
        Gdiplus::DllExports::GdipSaveImageToStream(bitmap, stream.Get(), &encoder, jpeg ? &parameters : nullptr) ==
            Gdiplus::Ok) {
        STATSTG stat{};
        stream->Stat(&stat, STATFLAG_NONAME);
        out.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
    }
    if (bitmap) Gdiplus::DllExports::GdipDisposeImage(bitmap);
    return out;
}

// A 32-bit BMP of the given pixels, as the recorder writes in its bitmap mode.
Bytes Bmp32(std::int32_t width, std::int32_t height, bool noise) {
    const std::vector<std::uint32_t> pixels = Pixels(width, height, noise);
    Bytes out;
    ByteWriter w(out);
    w.U8('B'); w.U8('M'); w.U32(static_cast<std::uint32_t>(pixels.size() * 4)); w.U32(0); w.U32(54);
    w.U32(40); w.I32(width); w.I32(height); w.U16(1); w.U16(32); w.U32(0); w.Zeros(20);
    for (std::uint32_t p : pixels) w.U32(p);
    return out;
}

enum class Kind { Bmp1, Bmp32, Png, Jpeg };
constexpr const char* kKindNames[] = {"1-bit BMP", "32-bit BMP", "PNG", "JPEG"};

Bytes Image(Kind kind, std::int32_t width, std::int32_t height, bool noise) {
    switch (kind) {
    case Kind::Bmp1: return Bmp(width, height, 1);
    case Kind::Bmp32: return Bmp32(width, height, noise);
    case Kind::Png: return Encode(width, height, noise, false);
    case Kind::Jpeg: return Encode(width, height, noise, true);
    }
    return {};
}

// Median of one DrawFrame on a fresh renderer per frame, five runs.
double DrawMs(HWND canvas, const Bytes& frame) {
    FrameRenderer renderer;
    renderer.Attach(canvas, kPictureWidth, kPictureHeight, true, Gdiplus::InterpolationModeHighQualityBilinear);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const double start = NowMilliseconds();
        renderer.DrawFrame(frame);
        times.push_back(NowMilliseconds() - start);
    }
    renderer.Detach();
    return Median(times);
}

std::size_t Drawn(const Bytes& frame) { return SelectRecordsToDraw(frame, kPictureWidth, kPictureHeight).size(); }
std::size_t RecordCount(const Bytes& frame) { return ReadRecords(frame).size(); }

// The heaviest frames the recorder writes, as far as its stages allow: a whole screen cut into
// `bands` strips of rows (the encoding workers' bands; none for 0), then `smallRegions` regions
// of one 16-pixel block by 30 rows (what change detection makes of scattered changes it cannot
// merge, at most about 360 on this screen), then the cursor's erase and draw squares. Both
// together are more than one frame can hold; that case shows the margin.
Bytes HeaviestLegitimateFrame(Kind kind, int bands, int smallRegions) {
    Bytes frame;
    const std::int32_t bandRows = bands > 0 ? (kPictureHeight + bands - 1) / bands : kPictureHeight;
    for (std::int32_t top = 0; bands > 0 && top < kPictureHeight; top += bandRows)
        AppendRegionRecord(frame, 0, top, Image(kind, kPictureWidth, std::min(bandRows, kPictureHeight - top), false));
    const Bytes small = Image(kind, 16, 30, false);
    for (int i = 0; i < smallRegions; ++i)
        AppendRegionRecord(frame, (i * 112) % kPictureWidth, (i * 112 / kPictureWidth) * 45 % kPictureHeight, small);
    const Bytes cursor = Image(kind, 32, 32, false);
    AppendRegionRecord(frame, 600, 400, cursor);
    AppendRegionRecord(frame, 640, 420, cursor);
    return frame;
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
    std::printf("\nDrawFrame, picture %d x %d onto a 1280 x 720 canvas, stretch on\n", kPictureWidth, kPictureHeight);

    // What one record costs: a fixed part per decode and draw, and a part per pixel. Frames of
    // copies of one record; the figure is the frame's median over the records it drew.
    std::printf("\n%-34s %8s %8s %12s %14s\n", "one record of", "records", "drawn", "median ms", "ms per record");
    const Kind kinds[] = {Kind::Bmp1, Kind::Bmp32, Kind::Png, Kind::Jpeg};
    for (Kind kind : kinds) {
        for (const auto& [width, height, copies] : {std::tuple{1, 1, 200}, std::tuple{32, 32, 200},
                                                    std::tuple{kPictureWidth, kPictureHeight, 3}}) {
            const Bytes record = RecordOf(0, 0, Image(kind, width, height, true));
            const Bytes frame = Repeat(record, copies);
            const std::size_t drawn = Drawn(frame);
            const double ms = DrawMs(canvas, frame);
            const std::string label = std::string(kKindNames[static_cast<int>(kind)]) +
                                      " " + std::to_string(width) + " x " + std::to_string(height) + " noise";
            std::printf("%-34s %8d %8zu %12.1f %14.3f\n", label.c_str(), copies, drawn, ms,
                        drawn ? ms / static_cast<double>(drawn) : 0.0);
        }
    }

    const Bytes tiny = RecordOf(5, 5, Bmp(1, 1, 1));
    const Bytes screen1Bit = RecordOf(0, 0, Bmp(kPictureWidth, kPictureHeight, 1));
    const Bytes screenPng = RecordOf(0, 0, Image(Kind::Png, kPictureWidth, kPictureHeight, true));
    const struct {
        const char* label;
        Bytes frame;
    } ticks[] = {
        {"20000 one-pixel 1-bit BMPs", Repeat(tiny, 20000)},
        {"20000 8 x 8 JPEGs", Repeat(RecordOf(5, 5, Image(Kind::Jpeg, 8, 8, true)), 20000)},
        {"20000 records off the picture", Repeat(RecordOf(-30000, -30000, Bmp(16, 16, 1)), 20000)},
        {"50 screen-sized 1-bit BMPs", Repeat(screen1Bit, 50)},
        {"12 screen-sized noise PNGs", Repeat(screenPng, 12)},
        {"one 8000 x 8000 1-bit BMP", RecordOf(0, 0, Bmp(8000, 8000, 1))},
    };
    std::printf("\n%-34s %12s %8s %8s %12s\n", "hostile frame", "bytes", "records", "drawn", "median ms");
    for (const auto& tick : ticks)
        std::printf("%-34s %12zu %8zu %8zu %12.1f\n", tick.label, tick.frame.size(), RecordCount(tick.frame),
                    Drawn(tick.frame), DrawMs(canvas, tick.frame));

    // Our own heaviest frames must draw whole: every record selected.
    std::printf("\n%-34s %12s %8s %8s %12s\n", "recorder's heaviest frame", "bytes", "records", "drawn", "median ms");
    for (Kind kind : {Kind::Bmp32, Kind::Png, Kind::Jpeg}) {
        for (const auto& [bands, small] : {std::pair{70, 0}, std::pair{0, 360}, std::pair{70, 360}}) {
            const Bytes frame = HeaviestLegitimateFrame(kind, bands, small);
            const std::string label = std::string(kKindNames[static_cast<int>(kind)]) + ", " + std::to_string(bands) +
                                      " bands + " + std::to_string(small) + " small";
            std::printf("%-34s %12zu %8zu %8zu %12.1f\n", label.c_str(), frame.size(), RecordCount(frame), Drawn(frame),
                        DrawMs(canvas, frame));
        }
    }
    DestroyWindow(canvas);
    return 0;
}
