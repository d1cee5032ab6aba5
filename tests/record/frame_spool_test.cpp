// The frame spool: the bytes that reach disk through many small buffer passes equal one pass,
// a failed write is reported and a retry writes what was buffered with nothing lost or doubled.
#include "record/frame_spool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <random>

#include "format/frame_format.h"
#include "record/frames_file.h"

namespace glimwell {
namespace {

namespace fs = std::filesystem;

// Frames of varied sizes, some empty (a still screen), some larger than a whole buffer.
std::vector<Bytes> SampleFrames(int count) {
    std::mt19937 random(7);
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i) {
        const std::size_t size = i % 5 == 0 ? 0 : random() % (i % 17 == 0 ? 5000 : 300);
        Bytes frame(size);
        for (auto& b : frame) b = static_cast<std::uint8_t>(random());
        frames.push_back(std::move(frame));
    }
    return frames;
}

Bytes Joined(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& f : frames) {
        all.insert(all.end(), f.begin(), f.end());
        all.insert(all.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    }
    return all;
}

// A target in memory that can be told to fail, as a full disk does: part of a write lands first.
class MemoryTarget : public SpoolTarget {
public:
    std::error_code Write(ByteView bytes, std::size_t& written) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++writes;
        written = bytes.size();
        if (room) written = std::min(written, *room);
        data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written));
        if (room) *room -= written;
        return written < bytes.size() ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    }
    std::error_code Reopen() override {
        std::lock_guard<std::mutex> lock(mutex);
        ++reopens;
        return reopenError;
    }
    std::error_code Close() override { return {}; }

    std::mutex mutex;
    Bytes data;
    std::optional<std::size_t> room;  // bytes that still fit; none: unlimited
    std::error_code reopenError;
    int writes = 0, reopens = 0;
};

struct PassCase {
    const char* name;
    SpoolLimits limits;
};

class SpoolPassesTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(SpoolPassesTest, ManyPassesGiveTheBytesOfOne) {
    const fs::path folder = fs::temp_directory_path() / ("glimwell_spool_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + GetParam().name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto file = std::make_unique<FramesFile>(folder / "frames");
    ASSERT_FALSE(file->Create());
    const std::vector<Bytes> frames = SampleFrames(2000);
    {
        FrameSpool spool(std::move(file), GetParam().limits);
        for (const Bytes& f : frames) spool.AppendFrame(f);
        EXPECT_FALSE(spool.Finish());
        EXPECT_EQ(spool.FramesAppended(), frames.size());
        EXPECT_EQ(spool.BufferedBytes(), 0u);
    }
    Bytes onDisk;
    EXPECT_TRUE(ReadWholeFile(folder / "frames", onDisk));
    EXPECT_EQ(onDisk, Joined(frames));
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpoolPassesTest,
    ::testing::Values(PassCase{"OneBuffer", {std::chrono::hours(1), std::size_t(1) << 30, std::size_t(1) << 30}},
                      PassCase{"TinyBuffer", {std::chrono::milliseconds(1), 64, 256}},
                      PassCase{"ThresholdOnly", {std::chrono::hours(1), 1000, 4000}},
                      PassCase{"TimerOnly", {std::chrono::milliseconds(2), std::size_t(1) << 30, std::size_t(1) << 30}}),
    [](const auto& info) { return info.param.name; });

TEST(FrameSpoolTest, WritesOnItsIntervalWithoutBeingAsked) {
    auto target = std::make_unique<MemoryTarget>();
    MemoryTarget& memory = *target;
    FrameSpool spool(std::move(target), {std::chrono::milliseconds(20), std::size_t(1) << 30, std::size_t(1) << 30});
    spool.AppendFrame(Bytes{1, 2, 3});
    for (int i = 0; i < 200 && spool.BytesWritten() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> lock(memory.mutex);
    EXPECT_EQ(memory.data, Joined({Bytes{1, 2, 3}}));
}

TEST(FrameSpoolTest, FailureIsReportedAndRetryWritesWhatIsBuffered) {
    auto target = std::make_unique<MemoryTarget>();
    MemoryTarget& memory = *target;
    memory.room = 1000;  // the disk fills in the middle of a frame
    std::atomic<int> notices = 0;
    FrameSpool spool(std::move(target), {std::chrono::milliseconds(5), 200, 1 << 20});
    spool.SetFailureNotice([&] { ++notices; });

    const std::vector<Bytes> frames = SampleFrames(300);
    std::size_t appended = 0;
    for (; appended < 150; ++appended) spool.AppendFrame(frames[appended]);
    for (int i = 0; i < 500 && !spool.Failure(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(spool.Failure(), std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(spool.BytesWritten(), 1000u);
    // Frames that arrive after the failure (the pipeline draining) are kept, not written.
    for (; appended < 200; ++appended) spool.AppendFrame(frames[appended]);

    // A retry while the disk is still full fails again with the reason.
    EXPECT_EQ(spool.Flush(), std::make_error_code(std::errc::no_space_on_device));
    {
        std::lock_guard<std::mutex> lock(memory.mutex);
        memory.room.reset();  // space freed
    }
    EXPECT_FALSE(spool.Flush());
    EXPECT_FALSE(spool.Failure());
    for (; appended < frames.size(); ++appended) spool.AppendFrame(frames[appended]);
    EXPECT_FALSE(spool.Finish());

    std::lock_guard<std::mutex> lock(memory.mutex);
    EXPECT_EQ(memory.data, Joined(frames));
    EXPECT_EQ(memory.reopens, 2);
    EXPECT_EQ(notices, 1) << "a failure met by a retry is answered through its result";
}

// While the user has not answered a failure nothing is written: past its bound the spool keeps
// only the places of further frames, so a recording that goes on meanwhile cannot use up memory.
TEST(FrameSpoolTest, AfterAFailureMemoryStaysBoundedAndEveryFrameKeepsItsPlace) {
    auto target = std::make_unique<MemoryTarget>();
    MemoryTarget& memory = *target;
    memory.room = 0;
    const std::size_t bound = 4096;
    FrameSpool spool(std::move(target), {std::chrono::milliseconds(5), 100, bound});
    spool.AppendFrame(Bytes(50, 1));
    for (int i = 0; i < 500 && !spool.Failure(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(spool.Failure());
    for (int i = 0; i < 1000; ++i) spool.AppendFrame(Bytes(1000, 2));
    EXPECT_LT(spool.BufferedBytes(), bound + 1000 + 1000 * FrameDelimiter.size());
    EXPECT_EQ(spool.FramesAppended(), 1001u);
    const std::uint64_t emptied = spool.TakeFramesEmptied();
    EXPECT_GT(emptied, 990u);
    EXPECT_EQ(spool.TakeFramesEmptied(), 0u);
    {
        std::lock_guard<std::mutex> lock(memory.mutex);
        memory.room.reset();
    }
    EXPECT_FALSE(spool.Finish());
    std::lock_guard<std::mutex> lock(memory.mutex);
    EXPECT_EQ(SplitAt(memory.data, FrameDelimiter).size(), 1001u) << "every tick keeps its place";
}

TEST(FrameSpoolTest, DiscardKeepsOnlyWhatReachedTheTarget) {
    auto target = std::make_unique<MemoryTarget>();
    MemoryTarget& memory = *target;
    memory.room = 25;
    FrameSpool spool(std::move(target), {std::chrono::hours(1), std::size_t(1) << 30, std::size_t(1) << 30});
    spool.AppendFrame(Bytes(10, 1));
    spool.AppendFrame(Bytes(10, 2));
    EXPECT_TRUE(spool.Finish());
    spool.Discard();
    spool.AppendFrame(Bytes(10, 3));  // ignored once discarded
    std::lock_guard<std::mutex> lock(memory.mutex);
    EXPECT_EQ(memory.data.size(), 25u);
}

TEST(FrameSpoolTest, OpenFailureNamesTheSystemReason) {
    FramesFile file(fs::temp_directory_path() / "glimwell_no_such_folder" / "frames");
    const std::error_code error = file.Create();
    EXPECT_TRUE(error);
    EXPECT_EQ(error.category(), std::system_category()) << "the system's own code, for the system's own text";
}

}  // namespace
}  // namespace glimwell
