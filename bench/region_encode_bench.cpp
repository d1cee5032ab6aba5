// Encoding a region of the screen in each compression mode, over desktop-like content: the
// whole 1920 x 1080 screen and a 256 x 256 square. Side by side: GDI+'s encoders (given the
// region's BMP file), our encoders on one thread, and the encoding workers with the region cut
// into bands. Prints medians and payload sizes.
#include <windows.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "platform/gdiplus_session_win.h"
#include "record/encoding_pipeline.h"
#include "format/frame_format.h"
#include "support/frame_store.h"
#include "record/region_encoder.h"
#include "record/screen_capturer_win.h"

using namespace glimwell;
using namespace glimwell::bench;

namespace {

// Times each compression mode three ways over the captured reference picture. The first is GDI+
// re-encoding the region's BMP file, skipped in Bitmap mode. The second is one RegionEncoder on
// this thread. The third is an EncodingPipeline built from one encoder per worker. The capturer
// must be prepared and the whole screen captured before regions are cut from its reference view.
// Each region runs a fixed number of times, and its table row gives the median of each timing with
// the last run's payload sizes; the pipeline's output only reaches a CountingSink.
constexpr wchar_t kJpegEncoderId[] = L"{557CF401-1A04-11D3-9A73-0000F81EF32E}";
constexpr wchar_t kPngEncoderId[] = L"{557CF406-1A04-11D3-9A73-0000F81EF32E}";
constexpr wchar_t kQualityParameterId[] = L"{1d5be4b5-fa4a-452d-9cdd-5db35105e7eb}";

// GDI+ re-encoding a BMP file; the size of what it wrote.
std::size_t GdiplusEncode(ByteView bmpFile, bool jpeg) {
    ComPtr<IStream> input;
    *input.Put() = SHCreateMemStream(bmpFile.data(), static_cast<UINT>(bmpFile.size()));
    Gdiplus::GpBitmap* image = nullptr;
    // If the BMP cannot be read, image stays null and the save is skipped, so the size returned is
    // that of the output stream with nothing written to it.
    Gdiplus::DllExports::GdipCreateBitmapFromStream(input.Get(), &image);
    ComPtr<IStream> output;
    CreateStreamOnHGlobal(nullptr, TRUE, output.Put());
    CLSID encoder{};
    CLSIDFromString(jpeg ? kJpegEncoderId : kPngEncoderId, &encoder);
    // The quality parameter is built every time but passed only when jpeg is true; the other
    // encoder gets nullptr for its parameters.
    ULONG quality = 90;
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    CLSIDFromString(kQualityParameterId, &parameters.Parameter[0].Guid);
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].Value = &quality;
    if (image) Gdiplus::DllExports::GdipSaveImageToStream(image, output.Get(), &encoder, jpeg ? &parameters : nullptr);
    if (image) Gdiplus::DllExports::GdipDisposeImage(image);
    // STATFLAG_NONAME keeps Stat from returning a name, so there is nothing to free; only cbSize
    // is read.
    STATSTG stat{};
    output->Stat(&stat, STATFLAG_NONAME);
    return static_cast<std::size_t>(stat.cbSize.QuadPart);
}

// Holds only the size of the latest frame appended, not a running total.
struct CountingSink : FrameSink {
    std::size_t bytes = 0;
    void AppendFrame(Bytes frame) override { bytes = frame.size(); }
};

}  // namespace

int main() {
    GdiplusSession gdiplus;
    // The virtual screen's size, which is also the full region below.
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    DesktopLikeWindow desktop(width, height);

    ScreenCapturer capturer;
    if (const Failure failure = capturer.Prepare({})) {
        std::printf("set-up failed: %ls\n", ReasonText(failure.code).c_str());
        return 1;
    }
    capturer.CaptureWholeScreen();  // the screen into the reference picture
    const std::size_t workers = EncodingWorkerCount();
    std::printf("screen %d x %d, 32 bits per pixel, JPEG quality 90, %zu encoding workers\n", width, height, workers);
    std::printf("%-7s %-8s %11s %11s %11s %12s %12s\n", "mode", "region", "GDI+ ms", "ours ms", "bands ms",
                "GDI+ bytes", "ours bytes");

    struct Mode { CompressionMode mode; const char* name; };
    // runs is the repetition count per region. For a 1080-high screen, the square spans columns
    // 800 to 1056 and rows 232 to 488.
    struct Region { PixelRect rect; const char* name; int runs; };
    // The square straddles the text page and the gradient band.
    const Region regions[] = {{{0, 0, width, height}, "full", 9},
                              {{800, height / 3 - 128, 1056, height / 3 + 128}, "256x256", 25}};
    for (const Mode& m : {Mode{CompressionMode::Jpeg, "Jpeg"}, Mode{CompressionMode::Png, "Png"},
                          Mode{CompressionMode::Bitmap, "Bitmap"}}) {
        RegionEncoder ours(m.mode, 90);
        std::vector<std::unique_ptr<RegionEncoding>> encoders;
        // Each worker gets its own encoder in the same mode and quality as the single-thread one,
        // so the two timings compare like with like.
        for (std::size_t i = 0; i < workers; ++i) encoders.push_back(std::make_unique<RegionEncoder>(m.mode, 90));
        CountingSink sink;
        EncodingPipeline pipeline(sink, std::move(encoders), 4);
        for (const Region& r : regions) {
            // A sub-rectangle of the reference picture, so its rows are not laid out back to back
            // with the region's width.
            const PixelView view = capturer.ReferenceView().Part(r.rect.left, r.rect.top, r.rect.Width(), r.rect.Height());
            // The region's BMP file, as GDI+ is given it.
            Bytes bmp;
            AppendBitmapFile(view, bmp);
            std::vector<double> gdiplusMs, oursMs, bandsMs;
            std::size_t gdiplusBytes = 0, oursBytes = 0;
            for (int i = 0; i < r.runs; ++i) {
                // Bitmap mode has no GDI+ counterpart, so gdiplusMs stays empty and gdiplusBytes
                // stays 0 for it.
                if (m.mode != CompressionMode::Bitmap) {
                    double start = NowMilliseconds();
                    gdiplusBytes = GdiplusEncode(bmp, m.mode == CompressionMode::Jpeg);
                    gdiplusMs.push_back(NowMilliseconds() - start);
                }
                Bytes out;
                double start = NowMilliseconds();
                ours.Encode(view, r.rect.left, r.rect.top, out);
                oursMs.push_back(NowMilliseconds() - start);
                oursBytes = out.size();

                // The band timing includes building the job, so the row-by-row copy into the job's
                // own buffer is counted too.
                start = NowMilliseconds();
                FrameJob job;
                RegionPixels pixels{r.rect.left, r.rect.top, view.width, view.height,
                                    Bytes(view.RowBytes() * static_cast<std::size_t>(view.height))};
                // Copied one row at a time because consecutive rows of the view are not adjacent
                // in memory.
                for (int y = 0; y < view.height; ++y)
                    std::memcpy(pixels.bgrx.data() + view.RowBytes() * y, view.Row(y), view.RowBytes());
                job.regions.push_back(std::move(pixels));
                pipeline.Submit(std::move(job));
                // Drain is called inside the timed span, so each run's time ends only after Drain
                // returns.
                pipeline.Drain();
                bandsMs.push_back(NowMilliseconds() - start);
            }
            std::printf("%-7s %-8s %11.2f %11.2f %11.2f %12zu %12zu\n", m.name, r.name, Median(gdiplusMs),
                        Median(oursMs), Median(bandsMs), gdiplusBytes, oursBytes);
        }
    }
    // The capturer is released after every mode and region has been measured.
    capturer.Release();
    return 0;
}
