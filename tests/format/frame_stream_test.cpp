// The streaming reader of a recording: frames read in order from stored and deflated entries
// equal the whole entry's split; a cut or broken entry gives its complete frames, then the
// reason; frames read from any access point equal those read from the start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "format/frame_index.h"
#include "format/frame_stream.h"
#include "format/recording_archive.h"
#include "format/recording_file.h"
#include "play/test_images.h"
#include "support/long_run_recording.h"
#include "support/zip_builder.h"

namespace glimwell {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::vector<Bytes> Copies(const std::vector<ByteView>& views) {
    std::vector<Bytes> out;
    for (ByteView v : views) out.emplace_back(v.begin(), v.end());
    return out;
}

// A frames entry of `count` frames, each a few records with BMP, PNG and JPEG payloads of
// noisy bytes (deflate cannot shrink them much), one in five holding a delimiter in its image.
Bytes FramesEntry(int count, std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    Bytes entry;
    for (int i = 0; i < count; ++i) {
        const int width = 8 + static_cast<int>(random() % 40);
        Bytes pixels(static_cast<std::size_t>(((width * 3 + 3) & ~3) * 8));
        for (auto& b : pixels) b = static_cast<std::uint8_t>(random());
        if (i % 5 == 0) std::copy(FrameDelimiter.begin(), FrameDelimiter.end(), pixels.begin() + 3);
        const Bytes bmp = MakeBmp(width, 8, pixels);
        const Bytes png = MakePng(3, 3, Bytes(20 + random() % 50, static_cast<std::uint8_t>(i)));
        const Bytes jpeg = MakeJpeg(8, 8, Bytes{1, 2, static_cast<std::uint8_t>(i), 3});
        const Bytes frame = Concat({Record(i % 100, 3, bmp), Record(7, i % 50, png), Record(1, 1, jpeg)});
        entry.insert(entry.end(), frame.begin(), frame.end());
        entry.insert(entry.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    return entry;
}

Bytes DeflateFlushed(ByteView data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Recording(const Bytes& frames, bool deflate, std::optional<Bytes> stored = {}) {
    std::vector<TestZipEntry> entries;
    entries.emplace_back(std::string(kFramesEntryName), frames, deflate);
    entries.back().storedBytes = std::move(stored);
    // Settings of 2 KB, stored: a cut in the frames data leaves the directory's last kilobyte
    // readable.
    entries.emplace_back(std::string(kConfigEntryName), Bytes(2048, ' '), false);
    return BuildZip(entries);
}

std::shared_ptr<const RecordingArchive> OpenBytes(const Bytes& zip, ArchiveStatus& status) {
    return RecordingArchive::Open(std::make_shared<MemoryByteSource>(zip), status);
}

struct Streamed {
    std::vector<Bytes> frames;
    ArchiveStatus status;
};

Streamed ReadAll(FrameStream& stream) {
    Streamed out;
    while (const auto frame = stream.Next()) out.frames.emplace_back(frame->bytes.begin(), frame->bytes.end());
    out.status = stream.Status();
    return out;
}

TEST(FrameStreamTest, ReadsEntriesAsTheWholeEntrySplits) {
    const Bytes frames = FramesEntry(300);
    const std::vector<Bytes> expected = Copies(SplitFrames(frames));
    ASSERT_EQ(expected.size(), 300u);
    Bytes cutDeflate = RawDeflate(frames);
    cutDeflate.resize(cutDeflate.size() * 2 / 3);
    // Half the entry, flushed to a byte boundary, then a block of the reserved type 3.
    Bytes brokenDeflate = DeflateFlushed(ByteView(frames).first(frames.size() / 2));
    brokenDeflate.insert(brokenDeflate.end(), {0x07, 0x00, 0x00, 0x00});
    Bytes otherCrc = frames;
    otherCrc[5] ^= 1;
    struct Case {
        const char* label;
        Bytes zip;
        ArchiveProblem problem;
        bool allFrames;
    };
    std::vector<Case> cases;
    cases.push_back({"stored", Recording(frames, false), ArchiveProblem::None, true});
    cases.push_back({"deflated", Recording(frames, true), ArchiveProblem::None, true});
    cases.push_back({"cut deflate stream", Recording(frames, true, cutDeflate), ArchiveProblem::Truncated, false});
    cases.push_back({"broken deflate stream", Recording(frames, true, brokenDeflate), ArchiveProblem::Damaged, false});
    // The stored bytes are the other entry's: every frame reads, the CRC tells.
    cases.push_back({"crc mismatch", Recording(frames, true, RawDeflate(otherCrc)), ArchiveProblem::CrcMismatch, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveStatus status;
        const auto archive = OpenBytes(c.zip, status);
        ASSERT_TRUE(archive) << static_cast<int>(status.problem);
        FrameStream stream(archive);
        const Streamed got = ReadAll(stream);
        EXPECT_EQ(got.status.problem, c.problem);
        if (c.problem == ArchiveProblem::CrcMismatch) {
            EXPECT_EQ(got.frames, Copies(SplitFrames(otherCrc)));
        } else if (c.allFrames) {
            EXPECT_EQ(got.frames, expected);
        } else {
            // Only complete frames, each exactly as in the whole entry.
            ASSERT_LT(got.frames.size(), expected.size());
            EXPECT_GT(got.frames.size(), 0u);
            EXPECT_TRUE(std::equal(got.frames.begin(), got.frames.end(), expected.begin()));
        }
    }
}

TEST(FrameStreamTest, ACutFileGivesItsCompleteFramesThenSaysTruncated) {
    const Bytes frames = FramesEntry(40);
    const std::vector<Bytes> expected = Copies(SplitFrames(frames));
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        const Bytes zip = Recording(frames, deflate);
        ArchiveStatus status;
        const auto whole = OpenBytes(zip, status);
        ASSERT_TRUE(whole);
        // The same directory over a file whose frames data stops half way: reads there come
        // up short, as at the end of a file cut short.
        struct CutSource final : ByteSource {
            MemoryByteSource all;
            std::uint64_t cut, dataEnd;
            CutSource(const Bytes& a, std::uint64_t c, std::uint64_t e) : all(a), cut(c), dataEnd(e) {}
            std::uint64_t Size() const override { return all.Size(); }
            std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code& e) override {
                if (offset >= cut && offset < dataEnd) return 0;
                if (offset < cut) out = out.first(std::min<std::uint64_t>(out.size(), cut - offset));
                return all.ReadAt(offset, out, e);
            }
        };
        const FramesEntryInfo& info = whole->Frames();
        const std::uint64_t cut = info.dataOffset + info.compressedSize / 2;
        const auto archive = RecordingArchive::Open(std::make_shared<CutSource>(zip, cut, info.dataOffset + info.compressedSize), status);
        ASSERT_TRUE(archive);
        FrameStream stream(archive);
        const Streamed got = ReadAll(stream);
        EXPECT_EQ(got.status.problem, ArchiveProblem::Truncated);
        ASSERT_GT(got.frames.size(), 0u);
        ASSERT_LT(got.frames.size(), expected.size());
        EXPECT_TRUE(std::equal(got.frames.begin(), got.frames.end(), expected.begin()));
    }
}

TEST(FrameStreamTest, FramesFromEveryAccessPointEqualFramesFromTheStart) {
    const Bytes frames = FramesEntry(2000, 11);
    const std::vector<Bytes> expected = Copies(SplitFrames(frames));
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        ArchiveStatus status;
        const Bytes zip = Recording(frames, deflate);
        const auto archive = OpenBytes(zip, status);
        ASSERT_TRUE(archive);
        FrameIndex index;
        std::atomic<bool> cancel{false};
        BuildFrameIndex(archive, index, cancel, 64 * 1024);
        ASSERT_TRUE(index.Finished());
        EXPECT_EQ(index.Status().problem, ArchiveProblem::None);
        EXPECT_EQ(index.FramesCounted(), expected.size());
        EXPECT_GT(index.PointCount(), 5u);
        for (std::uint64_t target : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{777}, std::uint64_t{1500},
                                     std::uint64_t{1999}}) {
            SCOPED_TRACE(target);
            const auto point = index.PointFor(target);
            if (target > 200) {
                ASSERT_TRUE(point);
            }
            const auto stream = OpenFrameStreamAt(archive, index, target);
            ASSERT_TRUE(stream);
            const Streamed got = ReadAll(*stream);
            EXPECT_FALSE(got.status);
            ASSERT_EQ(got.frames.size(), expected.size() - target);
            EXPECT_TRUE(std::equal(got.frames.begin(), got.frames.end(), expected.begin() + static_cast<std::ptrdiff_t>(target)));
        }
    }
}

TEST(FrameStreamTest, ACursorReadsFramesInAnyOrder) {
    const Bytes frames = FramesEntry(1200, 5);
    const std::vector<Bytes> expected = Copies(SplitFrames(frames));
    ArchiveStatus status;
    const Bytes zip = Recording(frames, true);
    const auto archive = OpenBytes(zip, status);
    ASSERT_TRUE(archive);
    auto index = std::make_shared<FrameIndex>();
    std::atomic<bool> cancel{false};
    BuildFrameIndex(archive, *index, cancel, 64 * 1024);
    FrameCursor cursor(archive, index);
    for (std::uint64_t n : {0, 1, 2, 900, 901, 901, 300, 1199, 5, 1100}) {
        SCOPED_TRACE(n);
        const auto frame = cursor.Read(n);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->number, n);
        EXPECT_EQ(Bytes(frame->bytes.begin(), frame->bytes.end()), expected[n]);
    }
    EXPECT_FALSE(cursor.Read(1200));
    EXPECT_FALSE(cursor.Status());
}

TEST(FrameStreamTest, AnOversizedFrameIsSkippedAndReadingGoesOn) {
    const Bytes small = FramesEntry(3);
    Bytes big = Concat({Record(0, 0, MakeBmp(200, 200)), kDelimiter});
    const Bytes frames = Concat({small, big, small});
    ArchiveStatus status;
    const Bytes zip = Recording(frames, true);
    const auto archive = OpenBytes(zip, status);
    ASSERT_TRUE(archive);
    FrameStreamOptions options;
    options.maxFrameBytes = 64 * 1024;
    FrameStream stream(archive, options);
    std::vector<bool> oversized;
    while (const auto frame = stream.Next()) oversized.push_back(frame->oversized);
    EXPECT_EQ(oversized, (std::vector<bool>{false, false, false, true, false, false, false}));
    EXPECT_EQ(stream.Status().problem, ArchiveProblem::FrameTooLarge);
    const std::vector<ByteView> whole = SplitFrames(frames, 64 * 1024);
    ASSERT_EQ(whole.size(), 7u);
    EXPECT_TRUE(whole[3].empty());
}


// A frame that runs on for a long way without a delimiter, between ordinary frames, in a file
// the tests write (see support/long_run_recording.h).
class LongRunTest : public ::testing::Test {
protected:
    std::shared_ptr<const RecordingArchive> Write(std::uint64_t zeros) {
        const fs::path path = temp_.Path() / ("run" + std::to_string(++written_) + ".vx");
        WriteLongRunRecording(path, {before_, zeros, after_, "[x]\r\n"});
        ArchiveStatus status;
        auto archive = RecordingArchive::Open(path, status);
        EXPECT_TRUE(archive) << static_cast<int>(status.problem);
        return archive;
    }
    // Frames 0-2, the run as frame 3 (its own first bytes end the frame before), frames 4-6.
    const Bytes before_ = FramesEntry(3, 11);
    const Bytes after_ = Concat({Bytes(FrameDelimiter.begin(), FrameDelimiter.end()), FramesEntry(3, 12)});
    TempFolder temp_{"long-run"};
    int written_ = 0;
};

// Every long loop of a stream looks at its cancel flag: inside the run of a frame that goes on
// for gigabytes, for a stream and for the index pass.
TEST_F(LongRunTest, ACancelEndsAReadInsideTheRunAtOnce) {
    const auto archive = Write(std::uint64_t{2} << 30);
    ASSERT_TRUE(archive);
    using Clock = std::chrono::steady_clock;
    Clock::time_point cancelledAt;
    std::atomic<bool> cancel{false};
    std::thread canceller;
    // Cancels shortly after the oversized frame was handed out, while the run is being skipped.
    const auto cancelSoon = [&] {
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancelledAt = Clock::now();
            cancel = true;
        });
    };
    {
        FrameStreamOptions options;
        options.cancel = &cancel;
        FrameStream stream(archive, options);
        std::vector<bool> oversized;
        while (const auto frame = stream.Next()) {
            oversized.push_back(frame->oversized);
            if (frame->oversized) cancelSoon();
        }
        const auto late = Clock::now() - cancelledAt;
        canceller.join();
        EXPECT_LT(late, std::chrono::milliseconds(100));
        EXPECT_TRUE(stream.Cancelled());
        EXPECT_EQ(stream.Status().problem, ArchiveProblem::FrameTooLarge);  // and nothing else
        EXPECT_EQ(oversized, (std::vector<bool>{false, false, false, true}));
        EXPECT_LT(stream.InflatedBytes(), std::uint64_t{2} << 30);
    }
    {
        cancel = false;
        FrameIndex index;
        BuildFrameIndex(archive, index, cancel, kAccessPointSpacing, [&](ByteView, std::uint64_t number) {
            if (index.Oversized(number)) cancelSoon();
        });
        const auto late = Clock::now() - cancelledAt;
        canceller.join();
        EXPECT_LT(late, std::chrono::milliseconds(100));
        EXPECT_FALSE(index.Finished());
        EXPECT_TRUE(index.Oversized(3));
    }
}

// The index pass reads the run once: it marks the frame oversized and keeps an access point at
// the frame after it, none inside it; a cursor then gives the oversized frame empty and the
// frames after it from that point, inflating a few megabytes instead of the whole run.
TEST_F(LongRunTest, TheIndexPassReadsTheRunOnceAndCursorsSkipIt) {
    const std::uint64_t run = std::uint64_t{256} << 20;
    const auto archive = Write(run);
    ASSERT_TRUE(archive);
    auto index = std::make_shared<FrameIndex>();
    std::atomic<bool> cancel{false};
    std::vector<bool> seen;
    BuildFrameIndex(archive, *index, cancel, kAccessPointSpacing,
                    [&](ByteView, std::uint64_t number) { seen.push_back(index->Oversized(number)); });
    ASSERT_TRUE(index->Finished());
    EXPECT_EQ(index->Status().problem, ArchiveProblem::FrameTooLarge);
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, true, false, false, false}));
    EXPECT_EQ(index->FramesCounted(), 7u);
    EXPECT_TRUE(index->Oversized(3));
    EXPECT_FALSE(index->Oversized(2));
    EXPECT_FALSE(index->Oversized(4));
    const auto point = index->PointFor(4);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->frame, 4u);
    EXPECT_LE(point->frameOffset - point->inflatedOffset, 2 * kAccessPointSpacing);
    // The pass kept the window of the last point inside the run only.
    EXPECT_LT(index->MemoryBytes(), 1u << 20);

    // The run's place is an empty frame between the two delimiters.
    const Bytes withoutRun = Concat({before_, after_});
    const std::vector<ByteView> expected = SplitFrames(withoutRun);
    ASSERT_EQ(expected.size(), 7u);
    FrameCursor cursor(archive, index);
    for (std::uint64_t n = 0; n < 7; ++n) {
        const auto frame = cursor.Read(n);
        ASSERT_TRUE(frame) << n;
        EXPECT_EQ(frame->oversized, n == 3) << n;
        EXPECT_EQ(Bytes(frame->bytes.begin(), frame->bytes.end()), Bytes(expected[n].begin(), expected[n].end())) << n;
    }
    EXPECT_FALSE(cursor.Read(7));
    EXPECT_LT(cursor.InflatedBytes(), 3 * kAccessPointSpacing);
}

}  // namespace
}  // namespace glimwell
