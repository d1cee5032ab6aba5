// The encoding pipeline: ordered delivery under slow and uneven encoders, a full queue that
// makes the caller wait without losing frames, and large regions cut into bands.
#include "record/encoding_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace glimwell {
namespace {

using namespace std::chrono_literals;

struct CollectingSink : FrameSink {
    std::vector<Bytes> frames;
    void AppendFrame(Bytes frame) override { frames.push_back(std::move(frame)); }
};

// Writes one record whose payload is the region's height; the first region of a frame at x 0
// is slow, so later frames finish first. A closed gate holds every encoder. A region at x 1
// runs out of memory half-way, one at x 2 is refused by the library.
struct FakeEncoder : RegionEncoding {
    std::atomic<bool>* gateOpen = nullptr;
    void Encode(const PixelView& pixels, std::int32_t x, std::int32_t y, Bytes& out) override {
        while (gateOpen && !*gateOpen) std::this_thread::sleep_for(1ms);
        if (x == 0) std::this_thread::sleep_for(20ms);
        if (x == 1) {
            out.assign(5, 0x77);  // half a record
            throw std::bad_alloc();
        }
        if (x == 2) throw EncoderFailure();
        AppendRegionRecord(out, x, y, Bytes(static_cast<std::size_t>(pixels.height), 0x55));
    }
};

std::vector<std::unique_ptr<RegionEncoding>> FakeEncoders(int count, std::atomic<bool>* gate = nullptr) {
    std::vector<std::unique_ptr<RegionEncoding>> encoders;
    for (int i = 0; i < count; ++i) {
        auto encoder = std::make_unique<FakeEncoder>();
        encoder->gateOpen = gate;
        encoders.push_back(std::move(encoder));
    }
    return encoders;
}

FrameJob JobAt(std::int32_t x, std::int32_t width = 4, std::int32_t height = 4) {
    FrameJob job;
    job.regions.push_back({x, 0, width, height, Bytes(static_cast<std::size_t>(width) * height * 4)});
    return job;
}

TEST(EncodingPipelineTest, FramesArriveInSubmitOrderUnderASlowEncoder) {
    CollectingSink sink;
    {
        EncodingPipeline pipeline(sink, FakeEncoders(3), 100);
        // Frame i carries its number as x; every third frame is empty, every fourth is slow.
        for (int i = 0; i < 24; ++i) pipeline.Submit(i % 3 == 2 ? FrameJob{} : JobAt(i % 4 == 0 ? 0 : 16 * i));
        pipeline.Drain();
    }
    ASSERT_EQ(sink.frames.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        const auto records = ReadFrameRecords(sink.frames[static_cast<std::size_t>(i)]);
        if (i % 3 == 2) {
            EXPECT_TRUE(sink.frames[static_cast<std::size_t>(i)].empty()) << i;
        } else {
            ASSERT_EQ(records.size(), 1u) << i;
            EXPECT_EQ(records[0].x, i % 4 == 0 ? 0 : 16 * i);
        }
    }
}

TEST(EncodingPipelineTest, AFullQueueMakesTheCallerWaitAndLosesNothing) {
    CollectingSink sink;
    std::atomic<bool> gate{false};
    EncodingPipeline pipeline(sink, FakeEncoders(2, &gate), 2);
    pipeline.Submit(JobAt(16));
    pipeline.Submit(JobAt(32));
    // The third waits while two frames are unfinished; it is the caller's own thread in use, so
    // run it aside and look.
    auto third = std::async(std::launch::async, [&] { pipeline.Submit(JobAt(48)); });
    EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
    gate = true;
    EXPECT_EQ(third.wait_for(5s), std::future_status::ready);
    third.get();
    pipeline.Drain();
    ASSERT_EQ(sink.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFrameRecords(sink.frames[static_cast<std::size_t>(i)])[0].x, 16 * (i + 1));
}

TEST(EncodingPipelineTest, LargeRegionsAreCutIntoBandsThatCoverThemInOrder) {
    CollectingSink sink;
    {
        EncodingPipeline pipeline(sink, FakeEncoders(2), 4);
        FrameJob job = JobAt(16, 1920, 1080);
        job.regions.push_back({100, 200, 32, 32, Bytes(32 * 32 * 4)});  // small: one record
        pipeline.Submit(std::move(job));
        pipeline.Drain();
    }
    ASSERT_EQ(sink.frames.size(), 1u);
    const auto records = ReadFrameRecords(sink.frames[0]);
    ASSERT_EQ(records.size(), 5u);  // four bands of the screen, then the small region
    std::int32_t nextTop = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(records[static_cast<std::size_t>(i)].x, 16);
        EXPECT_EQ(records[static_cast<std::size_t>(i)].y, nextTop);
        nextTop += static_cast<std::int32_t>(records[static_cast<std::size_t>(i)].payload.size());
    }
    EXPECT_EQ(nextTop, 1080);
    EXPECT_EQ(records[4].x, 100);
    EXPECT_EQ(records[4].payload.size(), 32u);
}

TEST(EncodingPipelineTest, AFailedPieceLeavesItsFrameOutAndIsReportedOnce) {
    CollectingSink sink;
    EncodingPipeline pipeline(sink, FakeEncoders(2), 8);
    EXPECT_FALSE(pipeline.TakeFailure());
    FrameJob failing = JobAt(1);
    failing.regions.push_back({32, 0, 4, 4, Bytes(64)});  // a good piece in the same frame
    pipeline.Submit(std::move(failing));
    pipeline.Submit(JobAt(2));
    pipeline.Submit(JobAt(48));
    pipeline.Drain();
    ASSERT_EQ(sink.frames.size(), 3u);
    // The out-of-memory piece leaves nothing, not half a record; the frame's other piece stays.
    const auto first = ReadFrameRecords(sink.frames[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].x, 32);
    EXPECT_TRUE(sink.frames[1].empty());
    EXPECT_EQ(ReadFrameRecords(sink.frames[2])[0].x, 48);
    EXPECT_EQ(pipeline.TakeFailure(), TickFailure::OutOfMemory);  // the first of the two
    EXPECT_FALSE(pipeline.TakeFailure());
}

}  // namespace
}  // namespace glimwell
