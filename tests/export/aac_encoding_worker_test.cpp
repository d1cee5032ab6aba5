// The MP4 export's sound worker where it can fail in ways of its own: stopped in the middle (a
// cancel) while it waits for room, running no further ahead of the pictures than its queue, a
// feed that ends early, pictures that end before the frames counted, and an encoder that fails
// while the pictures wait for its packets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "export/aac_encoding_worker.h"
#include "export/mp4_writer.h"
#include "../support/zip_builder.h"

namespace glimwell {
namespace {

// A quiet tone for `length` sample frames, then the end (with `problem` as the reason); from
// sample `nanFrom` on it gives samples that are not numbers, which the encoder refuses.
class TestFeed final : public SoundFeed {
public:
    explicit TestFeed(std::uint64_t length, std::wstring problem = {},
                      std::uint64_t nanFrom = std::numeric_limits<std::uint64_t>::max())
        : length_(length), nanFrom_(nanFrom), problem_(std::move(problem)) {}
    int Channels() const override { return 1; }
    std::size_t Read(float* out, std::size_t frames) override {
        const std::uint64_t at = read_;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, length_ - at));
        for (std::size_t i = 0; i < n; ++i)
            out[i] = at + i >= nanFrom_ ? std::nanf("") : static_cast<float>(0.1 * std::sin(static_cast<double>(at + i) / 20));
        read_ = at + n;
        return n;
    }
    std::wstring Problem() const override { return problem_; }
    std::uint64_t FramesRead() const { return read_; }

private:
    std::uint64_t length_, nanFrom_;
    std::atomic<std::uint64_t> read_{0};
    std::wstring problem_;
};

std::unique_ptr<AacEncoder> OpenEncoder() {
    auto encoder = std::make_unique<AacEncoder>();
    EXPECT_TRUE(encoder->Open(1));
    return encoder;
}

// Waits until the worker's reading has stood still for a while (it waits for room), or 10 s.
std::uint64_t ReadOnceStill(const TestFeed& feed) {
    std::uint64_t last = feed.FramesRead();
    for (int still = 0, tries = 0; still < 5 && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::uint64_t now = feed.FramesRead();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

TEST(AacEncodingWorkerTest, RunsAtMostItsQueueAheadAndStopsAtOnceWhileItWaits) {
    TestFeed feed(std::uint64_t{3600} * 48000);  // an hour: far more than the queue
    auto worker = std::make_unique<AacEncodingWorker>(OpenEncoder(), feed, std::uint64_t{3600} * 48000);
    std::size_t packets = 0;
    ASSERT_TRUE(worker->TakeUntil(48000, [&](ByteView) { return ++packets, true; }));
    EXPECT_EQ(packets, 48u) << "the packets that start within the first second, after the priming";
    // The worker fills its queue ahead of the writer and waits: what it read is at most the
    // second taken, the queue, and the pieces in hand.
    const std::uint64_t read = ReadOnceStill(feed);
    EXPECT_GE(read, kAacQueuePackets * kAacPacketSamples);
    EXPECT_LE(read, (packets + kAacQueuePackets + 2) * kAacPacketSamples + 2 * 4800);
    // A cancel: the worker is woken from its wait and ends; nothing more is read.
    const auto start = std::chrono::steady_clock::now();
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(feed.FramesRead(), read);
}

// The packets handed out for the pictures' length: all of the sound's (its samples padded to a
// whole packet, and the priming's), or, where the pictures ended before the frames counted, the
// ones that start before their end. A feed that ends early is filled with silence and says why.
TEST(AacEncodingWorkerTest, HandsOutThePacketsOfThePicturesLengthWhereverTheFeedEnds) {
    struct Case {
        const char* name;
        std::uint64_t length, feedLength, until;
        std::size_t packets;
        const wchar_t* problem;
    };
    for (const Case& c : {Case{"whole", 96000, 96000, 96000, 95, L""},
                          Case{"feed ends early", 96000, 24000, 96000, 95, L"声音数据不完整"},
                          Case{"pictures end early", 96000, 96000, 48000, 48, L""}}) {
        SCOPED_TRACE(c.name);
        TestFeed feed(c.feedLength, L"声音数据不完整");
        AacEncodingWorker worker(OpenEncoder(), feed, c.length);
        std::size_t packets = 0;
        ASSERT_TRUE(worker.TakeUntil(c.until, [&](ByteView p) { return packets += !p.empty(), true; }));
        worker.Stop();
        EXPECT_EQ(packets, c.packets);
        EXPECT_EQ(worker.FeedProblem(), c.problem);
    }
}

// An encoder failure in the middle fails the export with the encoder's reason instead of
// waiting for packets that never come; the worker has ended by then.
TEST(AacEncodingWorkerTest, AnEncoderFailureFailsTheExportWithItsReason) {
    testing::TempFolder folder("aacworker");
    TestFeed feed(96000, {}, 24000);
    OutputFile file;
    ASSERT_TRUE(file.Open(folder.Path() / "broken.mp4"));
    Mp4Writer writer(file, 40, 50, &feed);
    ASSERT_TRUE(writer.Begin(64, 48));
    const PictureBuffer picture(64, 48);
    bool ok = true;
    for (int i = 0; ok && i < 50; ++i) ok = writer.AddPicture(picture.View(), i == 0 ? PixelRect{0, 0, 64, 48} : PixelRect{});
    ok = ok && writer.Finish();
    EXPECT_FALSE(ok);
    EXPECT_NE(writer.Reason().find(L"AAC"), std::wstring::npos);
    file.Discard();
}

}  // namespace
}  // namespace glimwell
