// Export speed and size: builds two one-minute 1920 x 1080 recordings at 8 frames per second
// with JPEG records (quality 90, the recorder's preset), "office" (typing in a text window,
// the cursor moving, a page scrolled now and then) and "video" (the same with a 640 x 360 area
// that changes every frame), packs each into a .vx file and exports that to MP4, small WebM,
// lossless WebM and GIF. Prints per export the median seconds per recorded minute and the output
// in MB per minute (1 MB = 1,000,000 bytes), and how long rebuilding the pictures alone takes
// (reading the records and decoding their JPEG payloads), the part of every export that is
// not encoding. With a folder argument the rebuilt pictures are written there as raw RGB video
// (KIND.rgb), beside the recording (KIND.vx) and our MP4 (KIND-ours.mp4), so that
// bench/export_bench.sh can time ffmpeg encoding the same pictures beside ours and compare the
// MP4s' quality. A second argument "prepare" only leaves the recordings and their raw pictures
// there, for trying encoder settings on them by hand.
//
// "export_bench.exe sound" instead times the cost of sound: the office minute packed once without
// sound and once with a microphone track (a minute of tone bursts, Opus as the recorder writes
// it), each exported to MP4 and small WebM three times, the two alternating in the same run.
// Prints each median per recorded minute and size, and the time with sound over the time without,
// beside the process's CPU seconds for each (the work itself, whatever else loads the machine).
// It then times the sound alone: reading the track (Opus decoding and mixing) and reading it
// and encoding it to AAC, on one thread, the work the MP4 export's sound worker does.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench_support.h"
#include "export/aac_encoder.h"
#include "export/picture_rebuilder.h"
#include "export/recording_exporter.h"
#include "export/recording_sound_feed.h"
#include "format/frame_format.h"
#include "format/recording_file.h"
#include "format/rgb_image.h"
#include "format/zip_packer.h"
#include "sound/opus_track_encoder.h"

namespace {

namespace fs = std::filesystem;
using namespace glimwell;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kPeriodMs = 125;
constexpr int kFrames = 60 * 1000 / kPeriodMs;

Bytes Jpeg(const RgbImage& image, int left, int top, int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(top + static_cast<int>(info.next_scanline)) + left * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

void Fill(RgbImage& s, int left, int top, int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            std::uint8_t* p = s.Row(y) + x * 3;
            p[0] = r, p[1] = g, p[2] = b;
        }
}

// A line of "text": dark glyph-like marks on white, different per seed.
void TextLine(RgbImage& s, int left, int top, int width, unsigned seed) {
    std::mt19937 rng(seed);
    Fill(s, left, top, width, 16, 255, 255, 255);
    for (int x = left; x < left + width - 8; x += 8)
        if (rng() % 6) {
            for (int y = top + 3; y < top + 13; ++y)
                for (int dx = 1; dx < 6; ++dx)
                    if (rng() % 3 == 0) Fill(s, x + dx, y, 1, 1, 20, 20, 20);
        }
}

std::vector<Bytes> MakeRecording(bool video) {
    RgbImage screen(kWidth, kHeight);
    Fill(screen, 0, 0, kWidth, kHeight, 58, 110, 165);
    Fill(screen, 0, kHeight - 40, kWidth, 40, 30, 30, 40);       // task bar
    Fill(screen, 200, 80, 1400, 900, 255, 255, 255);             // the document window
    Fill(screen, 200, 80, 1400, 32, 220, 230, 245);              // its title bar
    for (int line = 0; line < 50; ++line) TextLine(screen, 240, 130 + line * 16, 1100, static_cast<unsigned>(line));
    std::vector<Bytes> frames;
    auto add = [&](Bytes& frame, int left, int top, int width, int height) {
        AppendRegionRecord(frame, left, top, Jpeg(screen, left, top, width, height));
    };
    int caretLine = 0, caretColumn = 0, cursorX = 900, cursorY = 500;
    for (int n = 0; n < kFrames; ++n) {
        Bytes frame;
        if (n == 0) {
            add(frame, 0, 0, kWidth, kHeight);
        } else if (n % 80 == 0) {
            // A page scrolled: the whole text area is new.
            for (int line = 0; line < 50; ++line)
                TextLine(screen, 240, 130 + line * 16, 1100, static_cast<unsigned>(n * 100 + line));
            add(frame, 208, 128, 1152, 800);
        } else if (n % 2 == 0) {
            // Typing: two characters, the changed 16-row band from the line's left edge.
            caretColumn += 2;
            if (caretColumn > 120) caretColumn = 0, caretLine = (caretLine + 1) % 50;
            const int top = 130 + caretLine * 16;
            TextLine(screen, 240, top, 8 * caretColumn + 16, static_cast<unsigned>(n));
            add(frame, 240 & ~15, top, 8 * caretColumn + 32, 16);
        }
        if (video) {
            const int left = 1000, top = 500;
            for (int y = 0; y < 360; ++y)
                for (int x = 0; x < 640; ++x) {
                    std::uint8_t* p = screen.Row(top + y) + (left + x) * 3;
                    p[0] = static_cast<std::uint8_t>((x + n * 5) * 255 / 640);
                    p[1] = static_cast<std::uint8_t>((y * 3 + n * 2) & 255);
                    p[2] = static_cast<std::uint8_t>(((x ^ y) + n) & 255);
                }
            add(frame, left, top, 640, 360);
        }
        if (n % 3 == 0) {
            // The mouse moves: the erase record, then the cursor at its new place.
            add(frame, cursorX, cursorY, 32, 32);
            cursorX = 600 + (n * 13) % 800;
            cursorY = 300 + (n * 7) % 400;
            add(frame, cursorX, cursorY, 32, 32);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// A minute of microphone sound as the recorder writes it: mono Opus with a 300 ms burst of tone
// (a few harmonics, like a voice's vowel) every second.
Bytes MicrophoneMinute() {
    std::string error;
    auto encoder = OpusTrackEncoder::Create(1, 1, error);
    if (!encoder) return {};
    std::vector<float> piece(4800);
    for (std::int64_t at = 0; at < 60 * 48000; at += 4800) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const std::int64_t n = at + static_cast<std::int64_t>(i);
            const double t = static_cast<double>(n) / 48000;
            const bool loud = n % 48000 < 14400;
            piece[i] = loud ? static_cast<float>(0.3 * std::sin(2 * 3.14159265 * 220 * t) + 0.15 * std::sin(2 * 3.14159265 * 660 * t))
                            : 0.0f;
        }
        encoder->Samples(piece);
    }
    encoder->Finish(60 * 48000);
    return encoder->TakePages();
}

// The recording as the recorder leaves it: the frames entry and Config (and a microphone track
// when `microphone` holds one), packed into `archive`.
bool PackRecording(const std::vector<Bytes>& frames, const fs::path& folder, const fs::path& archive,
                   const Bytes& microphone = {}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::FILE* out = _wfopen((folder / kFramesEntryFile).c_str(), L"wb");
    if (!out) return false;
    for (const Bytes& f : frames) {
        std::fwrite(f.data(), 1, f.size(), out);
        std::fwrite(FrameDelimiter.data(), 1, FrameDelimiter.size(), out);
    }
    std::fclose(out);
    std::vector<SoundTrack> tracks;
    if (!microphone.empty()) {
        tracks.push_back({SoundSource::Microphone, 48000, 1, 0});
        std::FILE* track = _wfopen((folder / kMicrophoneEntryFile).c_str(), L"wb");
        if (!track) return false;
        std::fwrite(microphone.data(), 1, microphone.size(), track);
        std::fclose(track);
    }
    const Bytes config = BuildRecordingConfig(kPeriodMs, L"0", L"0", L"", tracks);
    std::FILE* ini = _wfopen((folder / kConfigEntryFile).c_str(), L"wb");
    if (!ini) return false;
    std::fwrite(config.data(), 1, config.size(), ini);
    std::fclose(ini);
    ZipPacker packer;
    const bool packed = !packer.PackFolder(folder, archive);
    fs::remove_all(folder, ec);
    return packed;
}

// The picture's rows as raw RGB, as ffmpeg's rawvideo rgb24 reads them.
void WriteRgb(const PictureView& picture, std::FILE* out) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* p = picture.Row(y);
        for (std::size_t x = 0; x < row.size(); x += 3, p += kPictureBytesPerPixel) row[x] = p[2], row[x + 1] = p[1], row[x + 2] = p[0];
        std::fwrite(row.data(), 1, row.size(), out);
    }
}

// Seconds to rebuild every picture, and (with `raw`) the pictures written out as raw RGB.
double Rebuild(const std::vector<ByteView>& frames, const fs::path& raw) {
    const PictureSize size = MeasureRecording(frames);
    PictureRebuilder rebuilder(size.width, size.height);
    std::FILE* out = raw.empty() ? nullptr : _wfopen(raw.c_str(), L"wb");
    double seconds = 0;
    for (const ByteView frame : frames) {
        const double start = bench::NowMilliseconds();
        rebuilder.ApplyFrame(frame);
        seconds += (bench::NowMilliseconds() - start) / 1000;
        if (out) WriteRgb(rebuilder.Picture(), out);
    }
    if (out) std::fclose(out);
    return seconds;
}

// Seconds to read the minute's sound from `recording` (and, with `encode`, to encode it to AAC).
double SoundAlone(const fs::path& recording, bool encode) {
    const double start = bench::NowMilliseconds();
    ArchiveStatus status;
    auto feed = RecordingSoundFeed::Open(RecordingArchive::Open(recording, status));
    AacEncoder aac;
    if (!feed || (encode && !aac.Open(feed->Channels()))) return -1;
    std::vector<float> piece(4800 * static_cast<std::size_t>(feed->Channels()));
    std::size_t packets = 0;
    const auto count = [&](ByteView) { return ++packets, true; };
    while (feed->Read(piece.data(), 4800) == 4800)
        if (encode && !aac.Encode(piece, count)) return -1;
    if (encode && !aac.Finish(count)) return -1;
    return (bench::NowMilliseconds() - start) / 1000;
}

// The office minute with and without sound, to MP4 and small WebM.
int SoundCost(const fs::path& work) {
    const std::vector<Bytes> frames = MakeRecording(false);
    const Bytes microphone = MicrophoneMinute();
    std::printf("office minute with a microphone track of %.2f MB\n", microphone.size() / 1e6);
    const fs::path silent = work / "silent.vx", sounding = work / "sound.vx";
    if (microphone.empty() || !PackRecording(frames, work / "silent", silent) ||
        !PackRecording(frames, work / "sound", sounding, microphone)) {
        std::printf("packing the recordings failed\n");
        return 1;
    }
    for (const char* file : {"out.mp4", "out.webm"}) {
        std::vector<double> seconds[2], cpu[2];
        std::uint64_t bytes[2] = {0, 0};
        for (int run = 0; run < 3; ++run)
            for (int withSound = 0; withSound < 2; ++withSound) {
                const fs::path target = work / file;
                const double start = bench::NowMilliseconds(), startCpu = bench::CpuSeconds();
                const ExportResult result = ExportRecording(withSound ? sounding : silent, target, work, {}, {});
                seconds[withSound].push_back((bench::NowMilliseconds() - start) / 1000);
                cpu[withSound].push_back(bench::CpuSeconds() - startCpu);
                if (result.outcome != ExportOutcome::Done || !result.soundProblem.empty()) {
                    std::printf("%s failed\n", file);
                    return 1;
                }
                bytes[withSound] = result.bytes;
            }
        const double without = bench::Median(seconds[0]), with = bench::Median(seconds[1]);
        for (int withSound = 0; withSound < 2; ++withSound)
            std::printf("office -> %s %s sound: median %.2f s (%.2f s of CPU) per recorded minute over 3 runs, %.2f MB per minute\n",
                        file, withSound ? "with" : "without", bench::Median(seconds[withSound]), bench::Median(cpu[withSound]),
                        bytes[withSound] / 1e6);
        std::printf("office -> %s: sound costs %.3f x the time, %.3f x the CPU\n", file, with / without,
                    bench::Median(cpu[1]) / bench::Median(cpu[0]));
    }
    for (const bool encode : {false, true}) {
        std::vector<double> seconds;
        for (int run = 0; run < 3; ++run) seconds.push_back(SoundAlone(sounding, encode));
        std::printf("office sound alone, %s: median %.2f s per recorded minute over 3 runs\n",
                    encode ? "read and encoded to AAC" : "read (decoded and mixed)", bench::Median(seconds));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "sound") {
        std::error_code ec;
        const fs::path work = fs::temp_directory_path(ec) / "glimwell_export_sound_bench";
        fs::create_directories(work, ec);
        const int code = SoundCost(work);
        fs::remove_all(work, ec);
        return code;
    }
    const fs::path keep = argc > 1 ? fs::path(argv[1]) : fs::path();
    const bool prepareOnly = argc > 2 && std::string(argv[2]) == "prepare";
    std::error_code ec;
    const fs::path work = fs::temp_directory_path(ec) / "glimwell_export_bench";
    fs::create_directories(work, ec);
    std::printf("one minute at %dx%d, %d frames of %d ms\n", kWidth, kHeight, kFrames, kPeriodMs);
    for (const bool video : {false, true}) {
        const char* kind = video ? "video" : "office";
        const std::vector<Bytes> frames = MakeRecording(video);
        const std::vector<ByteView> views(frames.begin(), frames.end());
        std::size_t recordingBytes = 0;
        for (const Bytes& f : frames) recordingBytes += f.size() + FrameDelimiter.size();
        std::printf("%s: frames entry %.1f MB\n", kind, recordingBytes / 1e6);
        const fs::path source = work / (std::string(kind) + ".vx");
        if (!PackRecording(frames, work / kind, source)) {
            std::printf("%s: packing the recording failed\n", kind);
            return 1;
        }
        if (!keep.empty()) fs::copy_file(source, keep / (std::string(kind) + ".vx"), fs::copy_options::overwrite_existing, ec);
        std::vector<double> rebuild;
        if (prepareOnly && !keep.empty()) {
            Rebuild(views, keep / (std::string(kind) + ".rgb"));
            continue;
        }
        for (int run = 0; run < 3; ++run)
            rebuild.push_back(Rebuild(views, run == 0 && !keep.empty() ? keep / (std::string(kind) + ".rgb") : fs::path()));
        std::printf("%s -> rebuilt pictures alone: median %.2f s per recorded minute\n", kind, bench::Median(rebuild));
        struct Target {
            const char* name;
            const char* file;
            bool lossless;
            int runs;
        };
        for (const Target& t : {Target{"MP4", "video.mp4", false, 3}, Target{"WebM small", "small.webm", false, 3},
                                Target{"WebM lossless", "lossless.webm", true, 3}, Target{"GIF", "anim.gif", false, 3}}) {
            std::vector<double> seconds;
            std::uint64_t bytes = 0;
            const fs::path target = work / (std::string(kind) + "-" + t.file);
            ExportOptions options;
            options.lossless = t.lossless;
            for (int run = 0; run < t.runs; ++run) {
                const double start = bench::NowMilliseconds();
                const ExportResult result = ExportRecording(source, target, work, options, {});
                seconds.push_back((bench::NowMilliseconds() - start) / 1000);
                if (result.outcome != ExportOutcome::Done) {
                    std::printf("%s %s failed\n", kind, t.name);
                    return 1;
                }
                bytes = result.bytes;
            }
            std::printf("%s -> %s: median %.2f s per recorded minute over %d runs, %.2f MB per minute\n", kind, t.name,
                        bench::Median(seconds), t.runs, static_cast<double>(bytes) / 1e6);
            if (!keep.empty() && std::string(t.name) == "MP4")
                fs::copy_file(target, keep / (std::string(kind) + "-ours.mp4"), fs::copy_options::overwrite_existing, ec);
            fs::remove(target, ec);
        }
    }
    fs::remove_all(work, ec);
    return 0;
}
