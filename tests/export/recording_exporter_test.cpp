// Exported files read back by an independent reader: ffprobe counts frames and duration, ffmpeg
// decodes the pictures, which must match the rebuilt ones (exactly for lossless WebM, at 35 dB
// or better for small WebM, within the palette for GIF). Needs ffmpeg on the test machine,
// so these run natively only.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <thread>

#include "export/gif_writer.h"
#include "export/output_file.h"
#include "export/picture_rebuilder.h"
#include "export/recording_exporter.h"
#include "format/recording_file.h"
#include "../play/test_images.h"
#include "../support/allocation_meter.h"
#include "../support/long_run_recording.h"
#include "../support/zip_builder.h"
#include "mp4_boxes.h"
#include "picture_metrics.h"
#include "recording_fixture.h"
#include "../support/command_output.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
std::string Probe(const fs::path& file, const std::string& entries) {
    std::string text = test::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
                                           " -of default=nw=1:nk=1 '" + file.string() + "'");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text;
}

// Every decoded picture in `pixelFormat`, as ffmpeg's raw output, one byte string per picture:
// as coded, or (with `periodMs`) sampled at each frame time of a recording of that period, as
// a player shows them.
std::vector<Bytes> DecodeAll(const fs::path& file, const char* pixelFormat, std::size_t frameBytes, std::int32_t periodMs = 0) {
    const std::string timing = periodMs > 0 ? "-vf fps=1000/" + std::to_string(periodMs) : "-fps_mode passthrough";
    const std::string raw = test::CommandOutput("ffmpeg -v error -i '" + file.string() + "' " + timing + " -f rawvideo -pix_fmt " +
                                                pixelFormat + " -");
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    return frames;
}

RgbImage AsPicture(const Bytes& rgb, std::int32_t width, std::int32_t height) {
    RgbImage image(width, height);
    image.pixels = rgb;
    return image;
}

// The picture as a lossy video carries it: BT.601 studio-range Y, U and V planes, chroma averaged
// over 2 x 2 pixels. Lossy quality is judged on these planes, where the codec works, so that
// the unavoidable loss of 4:2:0 colour at sharp edges does not count as coding loss.
Bytes ToYuv420(const RgbImage& picture) {
    const std::int32_t w = picture.width, h = picture.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    Bytes out(static_cast<std::size_t>(w * h + 2 * cw * ch));
    const auto at = [&](std::int32_t x, std::int32_t y, int c) {
        return static_cast<double>(picture.Row(std::min(y, h - 1))[std::min(x, w - 1) * 3 + c]);
    };
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>(std::lround(16 + (65.481 * at(x, y, 0) + 128.553 * at(x, y, 1) + 24.966 * at(x, y, 2)) / 255));
    for (std::int32_t y = 0; y < ch; ++y)
        for (std::int32_t x = 0; x < cw; ++x) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) r += at(2 * x + k % 2, 2 * y + k / 2, 0), g += at(2 * x + k % 2, 2 * y + k / 2, 1),
                                        b += at(2 * x + k % 2, 2 * y + k / 2, 2);
            r /= 4, g /= 4, b /= 4;
            const std::size_t i = static_cast<std::size_t>(y * cw + x);
            out[static_cast<std::size_t>(w * h) + i] = static_cast<std::uint8_t>(std::lround(128 + (-37.797 * r - 74.203 * g + 112 * b) / 255));
            out[static_cast<std::size_t>(w * h + cw * ch) + i] = static_cast<std::uint8_t>(std::lround(128 + (112 * r - 93.786 * g - 18.214 * b) / 255));
        }
    return out;
}

double PlanePsnr(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

int MaxChannelError(const RgbImage& a, const RgbImage& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
    return worst;
}

struct FormatCase {
    const char* name;
    const char* extension;
    bool lossless;
    const char* codec;  // as ffprobe names it
};

bool IsMp4(const FormatCase& c) { return std::string(c.extension) == ".mp4"; }

// The picture padded to even sides by repeating its last column and row, as the MP4 carries it.
RgbImage PaddedToEven(const RgbImage& picture) {
    RgbImage padded((picture.width + 1) & ~1, (picture.height + 1) & ~1);
    for (std::int32_t y = 0; y < padded.height; ++y)
        for (std::int32_t x = 0; x < padded.width; ++x)
            for (int c = 0; c < 3; ++c)
                padded.Row(y)[x * 3 + c] = picture.Row(std::min(y, picture.height - 1))[std::min(x, picture.width - 1) * 3 + c];
    return padded;
}

// The frames that start an MP4 sample, given those whose picture changed (`changed`, the first
// always among them): each change, and after a change that was no key picture, the first frame
// 250 ms or more after it when the picture stayed the same until then (the still picture is coded
// again, closer). Key pictures are the first and every change ten seconds or more after the last.
std::vector<std::size_t> Mp4Starts(const std::vector<std::size_t>& changed, std::size_t frames, std::uint32_t periodMs) {
    std::vector<std::size_t> starts;
    std::size_t lastKey = 0;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        starts.push_back(changed[i]);
        const bool key = i == 0 || (changed[i] - lastKey) * periodMs >= 10000;
        if (key) lastKey = changed[i];
        const std::size_t settled = changed[i] + (250 + periodMs - 1) / periodMs;
        if (!key && settled < frames && (i + 1 == changed.size() || changed[i + 1] > settled)) starts.push_back(settled);
    }
    return starts;
}

// The MP4's own tables agree with the recording: one sample per coded picture (`starts` holds
// their frames, `changed` those of pictures that changed), each lasting until the next one, and
// stss names exactly the samples that hold an IDR picture: the first, and every changed picture
// that starts ten seconds or more after the last.
void ExpectMp4Tables(const fs::path& file, const std::vector<std::size_t>& starts, const std::vector<std::size_t>& changed,
                     std::size_t frames, std::uint32_t periodMs) {
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(file, bytes));
    const auto top = testing::WalkBoxes(bytes);
    ASSERT_EQ(testing::Types(top).at(1), "moov");
    const testing::Mp4Samples s = testing::ReadSamples(top[1]);
    ASSERT_EQ(s.sizes.size(), starts.size());
    std::vector<std::uint32_t> durations;
    for (std::size_t i = 0; i < starts.size(); ++i)
        durations.push_back(static_cast<std::uint32_t>(((i + 1 < starts.size() ? starts[i + 1] : frames) - starts[i]) * periodMs));
    EXPECT_EQ(s.durations, durations);
    std::vector<std::uint32_t> idr;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        ByteView sample = ByteView(bytes).subspan(static_cast<std::size_t>(s.offsets[i]), s.sizes[i]);
        bool isIdr = false;
        while (sample.size() >= 5) {  // 4-byte lengths, then the unit
            const auto length = static_cast<std::size_t>(testing::BigEndian(sample, 0, 4));
            ASSERT_LE(length + 4, sample.size()) << "sample " << i;
            isIdr = isIdr || (sample[4] & 0x1F) == 5;
            sample = sample.subspan(4 + length);
        }
        EXPECT_TRUE(sample.empty()) << "sample " << i;
        if (isIdr) idr.push_back(static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(s.keyFrames, idr);
    ASSERT_FALSE(idr.empty());
    EXPECT_EQ(idr.front(), 1u);
    std::size_t lastKey = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const bool key = std::find(idr.begin(), idr.end(), i + 1) != idr.end();
        const bool change = std::find(changed.begin(), changed.end(), starts[i]) != changed.end();
        if (!change) {
            EXPECT_FALSE(key) << "sample " << i << " at frame " << starts[i];
        } else if ((starts[i] - starts[lastKey]) * periodMs >= 10000) {
            EXPECT_TRUE(key) << "sample " << i << " at frame " << starts[i];
        }
        if (key) lastKey = i;
    }
}

// A small recording that shows every kind of time: seven changing screens with the cursor, a
// frame without records, one whose record paints what is there already, a still stretch longer
// than the gap between key pictures, then two changes and a last frame without records.
std::vector<Bytes> RecordingWithStillTime(std::int32_t width, std::int32_t height) {
    std::vector<Bytes> frames = testing::RecordScreens(testing::DesktopScreens(width, height, 7), {testing::Preset::Png, true});
    PictureRebuilder shown(width, height);
    for (const Bytes& frame : frames) shown.ApplyFrame(frame);
    frames.emplace_back();
    frames.push_back(testing::Record(0, 0, testing::EncodePng(testing::AsRgb(shown.Picture()))));
    frames.resize(frames.size() + 81);  // 10.125 s at 125 ms
    RgbImage patch(9, 5);
    for (std::size_t i = 0; i < patch.pixels.size(); i += 3) patch.pixels[i] = 250;
    frames.push_back(testing::Record(20, 30, testing::EncodePng(patch)));
    frames.push_back(testing::Record(40, 10, testing::EncodePng(patch)));
    frames.emplace_back();
    return frames;
}

class ExportReadBackTest : public ::testing::TestWithParam<FormatCase> {};

// The whole recording, and a range whose first picture is the whole picture at its first frame
// and a key picture, though that frame changed nothing; the range lasts to - from.
TEST_P(ExportReadBackTest, IndependentReaderSeesEveryFrameAtTheRecordingsPace) {
    const FormatCase c = GetParam();
    testing::TempFolder folder("export");
    // Odd sizes on purpose: chroma planes and GIF rows must cope.
    const auto frames = RecordingWithStillTime(97, 61);
    // The rebuilt pictures.
    std::vector<RgbImage> pictures;
    PictureRebuilder rebuilder(97, 61);
    for (const Bytes& frame : frames) {
        rebuilder.ApplyFrame(frame);
        pictures.push_back(testing::AsRgb(rebuilder.Picture()));
    }
    struct Span {
        std::optional<TimeRange> range;
        std::size_t first, count;
    };
    // The whole recording, and a range that starts inside the still stretch (frames 20 to 91).
    for (const Span& span : {Span{std::nullopt, 0, frames.size()}, Span{TimeRange{2500, 11500}, 20, 72}}) {
        SCOPED_TRACE(span.range ? "range" : "whole");
        const fs::path target = folder.Path() / ((span.range ? std::string("range") : std::string("out")) + c.extension);
        std::size_t lastProgress = 0;
        const ExportResult result = ExportFrames(testing::Views(frames), 125, target, {c.lossless, span.range},
                                                 [&](std::size_t done, std::size_t total) {
                                                     if (total == 0) return true;  // still counting
                                                     EXPECT_EQ(total, span.count);
                                                     lastProgress = done;
                                                     return true;
                                                 });
        ASSERT_EQ(result.outcome, ExportOutcome::Done) << std::string(result.reason.begin(), result.reason.end());
        EXPECT_EQ(lastProgress, span.count);
        EXPECT_EQ(result.frames, span.count);
        EXPECT_EQ(result.bytes, fs::file_size(target));

        // The frames (from the span's first) whose picture differs from the one before: only
        // those are coded, and always the span's first; MP4 codes a still picture once more
        // where the screen held still after a coarse one.
        std::vector<std::size_t> changed{0};
        for (std::size_t i = 1; i < span.count; ++i)
            if (!testing::SamePicture(pictures[span.first + i], pictures[span.first + i - 1])) changed.push_back(i);
        ASSERT_EQ(changed.size(), span.range ? 3u : 9u) << "the still frames are the fixture's point";
        const std::vector<std::size_t> starts = IsMp4(c) ? Mp4Starts(changed, span.count, 125) : changed;

        // MP4 pads odd sides to even.
        const std::int32_t width = IsMp4(c) ? 98 : 97, height = IsMp4(c) ? 62 : 61;
        EXPECT_EQ(Probe(target, "stream=codec_name,width,height,nb_read_frames"),
                  std::string(c.codec) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                      std::to_string(starts.size()));
        // GIF keeps hundredths: its total is cut to 10 ms.
        EXPECT_NEAR(std::stod(Probe(target, "format=duration")), 0.125 * static_cast<double>(span.count), 0.0051);

        if (IsMp4(c)) ExpectMp4Tables(target, starts, changed, span.count, 125);

        const bool lossy = !c.lossless && std::string(c.extension) != ".gif";
        const std::size_t pictureBytes = lossy ? static_cast<std::size_t>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2))
                                               : static_cast<std::size_t>(width * height * 3);
        const auto expectShows = [&](const Bytes& decoded, const RgbImage& picture) {
            if (lossy) {
                EXPECT_GT(PlanePsnr(decoded, ToYuv420(IsMp4(c) ? PaddedToEven(picture) : picture)), 35.0);
            } else if (c.lossless) {
                EXPECT_TRUE(testing::SamePicture(AsPicture(decoded, 97, 61), picture));
            } else {
                // Colours beyond 256 in one rectangle are quantized to 5 bits per channel at worst.
                const RgbImage shown = AsPicture(decoded, 97, 61);
                EXPECT_LE(MaxChannelError(shown, picture), 24);
                EXPECT_GT(testing::Psnr(shown, picture), 35.0);
            }
        };
        const auto decoded = DecodeAll(target, lossy ? "yuv420p" : "rgb24", pictureBytes, 125);
        // A WebM block carries no duration, so ffmpeg's sampling ends where the last block
        // starts; that block is checked as coded below.
        const bool webm = std::string(c.extension) == ".webm";
        ASSERT_EQ(decoded.size(), webm ? starts.back() : span.count);
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            SCOPED_TRACE(span.first + i);
            expectShows(decoded[i], pictures[span.first + i]);
        }
        if (webm) {
            const auto coded = DecodeAll(target, lossy ? "yuv420p" : "rgb24", pictureBytes);
            ASSERT_EQ(coded.size(), starts.size());
            expectShows(coded.back(), pictures[span.first + starts.back()]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportReadBackTest,
                         ::testing::Values(FormatCase{"Mp4", ".mp4", false, "h264"}, FormatCase{"WebmSmall", ".webm", false, "vp9"},
                                           FormatCase{"WebmLossless", ".webm", true, "vp9"}, FormatCase{"Gif", ".gif", false, "gif"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportFramesTest, CancelAndFailureLeaveNoFile) {
    testing::TempFolder folder("export");
    const auto frames = testing::RecordScreens(testing::DesktopScreens(), {});
    for (const char* name : {"cancel.mp4", "cancel.webm", "cancel.gif"}) {
        const fs::path target = folder.Path() / name;
        const ExportResult result =
            ExportFrames(testing::Views(frames), 100, target, {}, [](std::size_t done, std::size_t) { return done < 3; });
        EXPECT_EQ(result.outcome, ExportOutcome::Cancelled) << name;
        EXPECT_FALSE(fs::exists(target)) << name;
    }

    const fs::path missingFolder = folder.Path() / "missing" / "out.gif";
    const ExportResult failed = ExportFrames(testing::Views(frames), 100, missingFolder, {}, {});
    EXPECT_EQ(failed.outcome, ExportOutcome::Failed);
    EXPECT_NE(ExportMessage(failed, missingFolder).find(missingFolder.wstring()), std::wstring::npos);
    EXPECT_FALSE(fs::exists(missingFolder));

    struct Refusal {
        std::vector<ByteView> frames;
        std::int32_t period;
        const char* name;
    };
    const Bytes undecodable = testing::Record(0, 0, testing::ToBytes("no image"));
    // Wider than H.264 allows (544 macroblocks): refused before a file exists.
    const Bytes tooWide = testing::Record(0, 0, testing::MakePng(8704, 16, {}));
    for (const Refusal& r : {Refusal{testing::Views(frames), 0, "no-period.webm"}, Refusal{{}, 100, "empty.webm"},
                             Refusal{{undecodable}, 100, "undecodable.gif"}, Refusal{testing::Views(frames), 100, "out.avi"},
                             Refusal{{tooWide}, 100, "wide.mp4"}}) {
        const ExportResult result = ExportFrames(r.frames, r.period, folder.Path() / r.name, {}, {});
        EXPECT_EQ(result.outcome, ExportOutcome::Failed) << r.name;
        EXPECT_FALSE(result.reason.empty()) << r.name;
        EXPECT_FALSE(fs::exists(folder.Path() / r.name)) << r.name;
    }
    // A range that starts at the end of 6 frames of 100 ms is refused with the recording's length.
    const ExportResult pastEnd = ExportFrames(testing::Views(frames), 100, folder.Path() / "late.gif", {false, TimeRange{600, 900}}, {});
    EXPECT_EQ(pastEnd.outcome, ExportOutcome::Failed);
    EXPECT_NE(pastEnd.reason.find(L"00:00:00.600"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(folder.Path() / "late.gif"));
}

// An existing target keeps its bytes when the export is cancelled or its writes fail (a file
// size limit stands in for a full disk: writes past it fail with EFBIG).
TEST(ExportFramesTest, AnExistingTargetSurvivesCancelAndAFullDisk) {
    testing::TempFolder folder("export");
    const auto frames = testing::RecordScreens(testing::DesktopScreens(), {});
    const Bytes old = testing::ToBytes("the user's old video");
    struct Case {
        const char* name;
        bool cancel;
        rlim_t sizeLimit;
    };
    for (const Case& c : {Case{"cancel.webm", true, RLIM_INFINITY}, Case{"full.webm", false, 2048},
                          Case{"full.gif", false, 2048}}) {
        const fs::path target = folder.Path() / c.name;
        testing::WriteFile(target, old);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = c.sizeLimit;
        setrlimit(RLIMIT_FSIZE, &limited);
        const ExportResult result = ExportFrames(testing::Views(frames), 100, target, {},
                                                 [&](std::size_t done, std::size_t) { return !c.cancel || done < 3; });
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(result.outcome, c.cancel ? ExportOutcome::Cancelled : ExportOutcome::Failed) << c.name;
        Bytes after;
        ASSERT_TRUE(ReadWholeFile(target, after));
        EXPECT_EQ(after, old) << c.name;
        fs::remove(target);
        EXPECT_TRUE(fs::is_empty(folder.Path())) << c.name << ": no temporary file is left";
    }
}

TEST(ExportRecordingTest, ReadsTheArchiveWithoutChangingIt) {
    testing::TempFolder folder("export");
    const auto frames = testing::RecordScreens(testing::DesktopScreens(), {testing::Preset::Jpeg});
    Bytes framesEntry;
    for (const Bytes& f : frames) {
        framesEntry.insert(framesEntry.end(), f.begin(), f.end());
        framesEntry.insert(framesEntry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    const std::string config = "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=200\r\n";
    const Bytes archive = testing::BuildZip({{"\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp", framesEntry},
                                             {"Config", testing::ToBytes(config)}});
    const fs::path source = folder.Path() / "rec.vx";
    testing::WriteFile(source, archive);
    const auto before = fs::last_write_time(source);

    const fs::path target = folder.Path() / "rec.GIF";
    const ExportResult result = ExportRecording(source, target, folder.Path(), {}, {});
    ASSERT_EQ(result.outcome, ExportOutcome::Done) << std::string(result.reason.begin(), result.reason.end());
    EXPECT_EQ(result.frames, frames.size());
    EXPECT_EQ(std::stod(Probe(target, "format=duration")), 1.2) << "6 frames of 200 ms";
    Bytes after;
    ASSERT_TRUE(ReadWholeFile(source, after));
    EXPECT_EQ(after, archive);
    EXPECT_EQ(fs::last_write_time(source), before);
    // Only the archive and the export remain: the private unpack folder is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

    EXPECT_EQ(ExportRecording(folder.Path() / "none.vx", folder.Path() / "x.webm", folder.Path(), {}, {}).outcome,
              ExportOutcome::Failed);
}
#endif

// Read as a stream, a damaged recording exports the frames before the damage and says why the
// rest is missing; one that gives no frame at all fails with the reader's reason and the path,
// never with "no picture".
TEST(ExportRecordingTest, DamagedRecordingsExportTheirCompleteFramesAndSayWhy) {
    testing::TempFolder folder("export");
    const auto frames = testing::RecordScreens(testing::DesktopScreens(96, 64, 24), {testing::Preset::Bitmap});
    Bytes entry;
    for (const Bytes& f : frames) {
        entry.insert(entry.end(), f.begin(), f.end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    const Bytes config = testing::ToBytes("[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=100\r\n");
    const auto recording = [&](std::optional<Bytes> stored) {
        testing::TestZipEntry framesEntry("\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp", entry);
        framesEntry.storedBytes = std::move(stored);
        return testing::BuildZip({framesEntry, {"Config", config}});
    };
    Bytes cut = testing::RawDeflate(entry);
    cut.resize(cut.size() / 2);
    Bytes cutEarly = cut;
    cutEarly.resize(300);  // within the first frame, and not so short that the ratio check refuses it
    Bytes otherPixels = entry;
    otherPixels[100] ^= 1;  // a pixel of the first frame's picture: the CRC no longer matches

    struct Case {
        const char* name;
        Bytes file;
        ExportOutcome outcome;
        ArchiveProblem problem;
    };
    for (const Case& c : {Case{"cut", recording(cut), ExportOutcome::Done, ArchiveProblem::Truncated},
                          Case{"crc", recording(testing::RawDeflate(otherPixels)), ExportOutcome::Done, ArchiveProblem::CrcMismatch},
                          Case{"cut-early", recording(cutEarly), ExportOutcome::Failed, ArchiveProblem::Truncated},
                          Case{"not-an-archive", testing::ToBytes("just text"), ExportOutcome::Failed, ArchiveProblem::NotAnArchive}}) {
        SCOPED_TRACE(c.name);
        const fs::path source = folder.Path() / (std::string(c.name) + ".vx");
        const fs::path target = folder.Path() / (std::string(c.name) + ".gif");
        testing::WriteFile(source, c.file);
        const ExportResult result = ExportRecording(source, target, folder.Path(), {}, {});
        ASSERT_EQ(result.outcome, c.outcome) << std::string(result.reason.begin(), result.reason.end());
        const std::wstring reason = ArchiveProblemText(ArchiveStatus{c.problem, {}});
        if (c.outcome == ExportOutcome::Done) {
            EXPECT_TRUE(fs::exists(target));
            EXPECT_GT(result.frames, 0u);
            if (c.problem == ArchiveProblem::CrcMismatch) EXPECT_EQ(result.frames, frames.size());
            else EXPECT_LT(result.frames, frames.size());
            EXPECT_EQ(result.damage, reason);
            EXPECT_NE(ExportMessage(result, target).find(reason), std::wstring::npos);
        } else {
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(result.reason, L"无法读取录像文件“" + source.wstring() + L"”：" + reason);
        }
    }
}

// A frame that runs on for 2 GiB between ordinary frames: the first pass (the index pass) reads
// it once and the second skips it through the index, so the export holds every ordinary frame;
// a cancel while the run is being read answers at once. A rename that fails at the very end
// keeps the finished file and names it.
TEST(ExportRecordingTest, AFrameOfGigabytesIsReadOnceAndCancelAnswersAtOnce) {
    testing::TempFolder folder("export");
    const auto frames = testing::RecordScreens(testing::DesktopScreens(96, 64, 6), {testing::Preset::Bitmap});
    Bytes before, after(FrameDelimiter.begin(), FrameDelimiter.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes& entry = i < 3 ? before : after;
        entry.insert(entry.end(), frames[i].begin(), frames[i].end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    // Under the address sanitizer every byte searched costs tens of times more: a shorter run,
    // still far beyond what a stream holds, keeps the case within seconds there.
#if defined(__SANITIZE_ADDRESS__)
    const std::uint64_t run = std::uint64_t{256} << 20;
#else
    const std::uint64_t run = std::uint64_t{2} << 30;
#endif
    const fs::path source = folder.Path() / "long.vx";
    testing::WriteLongRunRecording(source, {before, run, after,
                                            "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=100\r\n"});

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> cancel{false};
    Clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancelledAt = Clock::now();
        cancel = true;
    });
    const ExportResult cancelled = ExportRecording(source, folder.Path() / "cancel.webm", folder.Path(), {},
                                                   [&](std::size_t, std::size_t) { return !cancel; });
    const auto late = Clock::now() - cancelledAt;
    canceller.join();
    EXPECT_EQ(cancelled.outcome, ExportOutcome::Cancelled);
    EXPECT_LT(late, std::chrono::milliseconds(500));
    std::printf("export cancel answered in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(late).count()));

    // Through the run, with a rename that fails as when the target is open in a player.
    struct TargetHeldOpen : FileMoves {
        std::error_code Move(const fs::path&, const fs::path&, bool) const override {
            return std::make_error_code(std::errc::permission_denied);
        }
    } heldOpen;
    const fs::path target = folder.Path() / "long.gif";
    testing::WriteFile(target, testing::ToBytes("the user's old picture"));
    ExportOptions options;
    options.moves = &heldOpen;
    const auto started = Clock::now();
    const ExportResult result = ExportRecording(source, target, folder.Path(), options, {});
    std::printf("export through a frame of %llu MiB took %lld ms\n", static_cast<unsigned long long>(run >> 20),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
    EXPECT_EQ(result.outcome, ExportOutcome::Failed);
    EXPECT_EQ(result.frames, frames.size() + 1);  // the oversized frame keeps its place in time
    ASSERT_EQ(result.keptAs, OutputTemporaryName(target, 1));
    EXPECT_GT(fs::file_size(result.keptAs), 100u);
    EXPECT_EQ(result.bytes, fs::file_size(result.keptAs));
    const std::wstring message = ExportMessage(result, target);
    EXPECT_NE(message.find(result.keptAs.wstring()), std::wstring::npos);
    EXPECT_NE(message.find(ReasonText(std::make_error_code(std::errc::permission_denied))), std::wstring::npos);
    Bytes old;
    ASSERT_TRUE(ReadWholeFile(target, old));
    EXPECT_EQ(old, testing::ToBytes("the user's old picture"));
}

// A frame of 150 MiB, which the player holds, is beyond what export can hold beside a 1080p
// picture, its pipeline and VP9's own frames (together they took 581 MB): export reads it once,
// draws nothing for it, keeps its place in time and stays within 250 MB.
TEST(ExportRecordingTest, AFrameOfHundredsOfMegabytesStaysWithinExportMemory) {
    testing::TempFolder folder("export");
    const auto frames = testing::RecordScreens(testing::DesktopScreens(96, 64, 4), {testing::Preset::Bitmap});
    Bytes before, after(FrameDelimiter.begin(), FrameDelimiter.end());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes& entry = i < 2 ? before : after;
        entry.insert(entry.end(), frames[i].begin(), frames[i].end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    const Bytes settings = BuildRecordingConfig(100, L"0", L"0", L"", {}, RecordedScreen{1920, 1080});
    const fs::path source = folder.Path() / "big-frame.vx";
    testing::WriteLongRunRecording(source, {before, std::uint64_t{150} << 20, after, std::string(settings.begin(), settings.end())});
    testing::AllocationMeter meter;
    const ExportResult result = ExportRecording(source, folder.Path() / "big-frame.webm", folder.Path(), {}, {});
    EXPECT_EQ(result.outcome, ExportOutcome::Done);
    EXPECT_EQ(result.frames, frames.size() + 1);
    if (testing::AllocationMeter::Available()) {
        EXPECT_LT(meter.PeakBytes(), 250u << 20);
    }
}

// Export's picture: the recorded screen where the settings give it, otherwise the extent of the
// records export draws (admitted images, not the sizes any header claims); a picture export
// cannot hold is refused with a reason before it is allocated, and no file is made. Natively
// the heap's peak is measured: under 250 MB for every case.
TEST(ExportRecordingTest, ThePictureIsTheRecordedScreenOrWhatAdmittedRecordsReach) {
    testing::TempFolder folder("export");
    const Bytes small = testing::Record(0, 0, testing::MakeBmp(8, 8));
    Bytes claims8K = testing::MakeBmp(2, 2);  // admitted by the player, beyond what export draws
    claims8K[19] = 0x20;
    claims8K[23] = 0x20;
    struct Case {
        const char* name;
        Bytes frame;
        std::optional<RecordedScreen> screen;
        std::int32_t width, height;  // 0: refused
        bool webmHolds = true;       // false: WebM refuses what GIF exports
    };
    const Case cases[] = {
        {"the recorded screen, records in its upper left", small, RecordedScreen{1920, 1080}, 1920, 1080},
        {"a 1920 x 1200 screen", small, RecordedScreen{1920, 1200}, 1920, 1200},
        {"a 2560 x 1440 screen", small, RecordedScreen{2560, 1440}, 2560, 1440, false},
        {"a 3840 x 2160 screen", small, RecordedScreen{3840, 2160}, 0, 0},
        {"no screen given: where the records reach", testing::Record(100, 50, testing::MakeBmp(8, 8)), {}, 108, 58},
        {"a record at (16383, 16383)", testing::Concat({small, testing::Record(16383, 16383, testing::MakeBmp(2, 2))}), {}, 0, 0},
        {"a JPEG claiming 16384 x 16384", testing::Concat({small, testing::Record(0, 0, testing::MakeJpeg(16384, 16384, Bytes{1, 2}))}), {}, 8, 8},
        {"a BMP claiming 8192 x 8192", testing::Concat({small, testing::Record(0, 0, claims8K)}), {}, 8, 8},
        {"a recorded screen of 16384 x 16384", small, RecordedScreen{16384, 16384}, 0, 0},
    };
    for (const Case& c : cases) {
        for (const char* extension : {".gif", ".webm"}) {
            SCOPED_TRACE(std::string(c.name) + extension);
            Bytes entry = c.frame;
            entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
            const fs::path source = folder.Path() / "claims.vx";
            testing::WriteFile(source, testing::BuildZip({{std::string(kFramesEntryName), entry},
                                                          {"Config", BuildRecordingConfig(100, L"0", L"0", L"", {}, c.screen)}}));
            const fs::path target = folder.Path() / (std::string("out") + extension);
            testing::AllocationMeter meter;
            const ExportResult result = ExportRecording(source, target, folder.Path(), {}, {});
            if (testing::AllocationMeter::Available()) {
                EXPECT_LT(meter.PeakBytes(), 250u << 20);
            }
            const bool webm = std::string(extension) == ".webm";
            if (c.width == 0 || (webm && !c.webmHolds)) {
                EXPECT_EQ(result.outcome, ExportOutcome::Failed);
                EXPECT_NE(result.reason.find(L"太大"), std::wstring::npos);
                if (c.width != 0) {
                    EXPECT_NE(result.reason.find(L"MP4 或 GIF"), std::wstring::npos);
                }
                EXPECT_FALSE(fs::exists(target));
            } else {
                EXPECT_EQ(result.outcome, ExportOutcome::Done);
                EXPECT_EQ(result.width, c.width);
                EXPECT_EQ(result.height, c.height);
            }
            fs::remove(target);
        }
    }
}

// Hundredths carry the remainder: the delays add up to the recording's duration, cut to 10 ms,
// for one frame at a time and for pictures that last several frames.
TEST(GifDelayTest, DelaysCarryTheRemainder) {
    struct Case {
        std::int32_t period;
        std::vector<std::int64_t> starts;  // the frames where images start; the last is the end
        std::vector<std::int64_t> delays;
    };
    for (const Case& c : {Case{125, {0, 1, 2, 3, 4}, {12, 13, 12, 13}}, Case{333, {0, 1, 2, 3, 4, 5, 6}, {33, 33, 33, 34, 33, 33}},
                          Case{40, {0, 1, 2, 3}, {4, 4, 4}}, Case{1000, {0, 1, 2}, {100, 100}},
                          Case{125, {0, 3, 4, 9}, {37, 13, 62}}, Case{333, {0, 2, 6}, {66, 133}}}) {
        std::vector<std::int64_t> delays;
        for (std::size_t i = 0; i + 1 < c.starts.size(); ++i)
            delays.push_back(GifDelayHundredths(c.starts[i], c.starts[i + 1], c.period));
        EXPECT_EQ(delays, c.delays) << c.period;
    }
}

#ifndef _WIN32
// A picture still for longer than one GIF delay can say (655.35 s) goes on in one-pixel images
// that repeat it; players show the same picture and the whole duration.
TEST(GifExportTest, AStillLongerThanOneDelayCarriesOn) {
    testing::TempFolder folder("export");
    RgbImage blue(4, 3), green(4, 3);
    for (std::size_t i = 0; i < blue.pixels.size(); i += 3) blue.pixels[i + 2] = 200, green.pixels[i + 1] = 180;
    std::vector<Bytes> frames(702);
    frames.front() = testing::Record(0, 0, testing::EncodePng(blue));
    frames.back() = testing::Record(0, 0, testing::EncodePng(green));
    const fs::path target = folder.Path() / "still.gif";
    ASSERT_EQ(ExportFrames(testing::Views(frames), 1000, target, {}, {}).outcome, ExportOutcome::Done);
    EXPECT_EQ(Probe(target, "stream=nb_read_frames"), "3") << "the picture, one pixel carrying the rest, the change";
    EXPECT_NEAR(std::stod(Probe(target, "format=duration")), 702, 0.0051);
    const auto decoded = DecodeAll(target, "rgb24", 4 * 3 * 3, 1000);
    ASSERT_EQ(decoded.size(), frames.size());
    for (const std::size_t i : {std::size_t{0}, std::size_t{655}, std::size_t{656}, std::size_t{700}})
        EXPECT_TRUE(testing::SamePicture(AsPicture(decoded[i], 4, 3), blue)) << i;
    EXPECT_TRUE(testing::SamePicture(AsPicture(decoded[701], 4, 3), green));
}
#endif

}  // namespace
}  // namespace glimwell
