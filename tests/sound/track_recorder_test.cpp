// A track recorded end to end without a device: packets stamped on a fake clock go through the
// placement, the Opus encoder and the pages into a target in memory, and come back through the
// track reader and libopus's decoder at the places the clock gave them.
#include "sound/track_recorder.h"

#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cmath>
#include <numbers>
#include <mutex>

#include "format/ogg_opus.h"

namespace glimwell {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

struct MemoryTarget : TrackTarget {
    std::mutex mutex;
    Bytes bytes;
    int failuresLeft = 0;
    std::error_code Write(ByteView b, std::size_t& written) override {
        std::lock_guard lock(mutex);
        if (failuresLeft > 0) {
            --failuresLeft;
            // Half of it reaches the disk before the disk is full.
            written = b.size() / 2;
            bytes.insert(bytes.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(written));
            return std::make_error_code(std::errc::no_space_on_device);
        }
        written = b.size();
        bytes.insert(bytes.end(), b.begin(), b.end());
        return {};
    }
    std::error_code Close() override { return {}; }
    Bytes Copy() {
        std::lock_guard lock(mutex);
        return bytes;
    }
};

std::unique_ptr<TrackRecorder> MakeRecorder(MemoryTarget*& target) {
    std::string error;
    auto encoder = OpusTrackEncoder::Create(1, 1, error);
    EXPECT_TRUE(encoder) << error;
    auto owned = std::make_unique<MemoryTarget>();
    target = owned.get();
    return std::make_unique<TrackRecorder>(std::move(owned), std::move(encoder), kTicksPerSecond);
}

// Feeds 10 ms packets from `from` to `to` seconds: a 1 kHz tone inside the bursts, quiet otherwise.
void Feed(TrackRecorder& recorder, double from, double to, const std::vector<double>& bursts) {
    for (double t = from; t < to - 1e-9; t += 0.01) {
        std::vector<float> samples(480);
        for (int j = 0; j < 480; ++j) {
            const double at = t + j / 48000.0;
            bool loud = false;
            for (double b : bursts) loud = loud || (at >= b && at < b + 0.2);
            samples[j] = loud ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * at)) : 0.0f;
        }
        recorder.Push(static_cast<std::int64_t>(std::llround(t * kTicksPerSecond)), std::move(samples));
    }
}

// Decodes a track; the samples after the pre-skip, and the number of packets read.
std::vector<float> Decode(ByteView bytes, std::size_t* packets = nullptr, SoundTrackProblem* problem = nullptr) {
    OggOpusReader reader(MemorySupply(bytes));
    std::vector<float> out;
    if (!reader.ReadHeaders()) return out;
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, reader.Head().channels, &error);
    std::vector<float> pcm(5760 * 2);
    std::size_t count = 0;
    std::uint64_t granule = 0;
    while (auto p = reader.Next()) {
        const int n = opus_decode_float(decoder, p->bytes.data(), static_cast<opus_int32>(p->bytes.size()), pcm.data(), 5760, 0);
        // A gap in the positions is silence.
        if (p->start > granule) out.insert(out.end(), p->start - granule, 0.0f);
        out.insert(out.end(), pcm.begin(), pcm.begin() + std::min<int>(n, static_cast<int>(p->samples)));
        granule = p->start + p->samples;
        ++count;
    }
    opus_decoder_destroy(decoder);
    const std::size_t skip = std::min<std::size_t>(reader.Head().preSkip, out.size());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(skip));
    if (packets) *packets = count;
    if (problem) *problem = reader.Problem();
    return out;
}

// The starts of loud stretches, in seconds.
std::vector<double> Onsets(const std::vector<float>& samples) {
    std::vector<double> onsets;
    std::size_t quietSince = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.2f) {
            if (i - quietSince > 4800 || onsets.empty()) {
                if (onsets.empty() || i / 48000.0 - onsets.back() > 0.3) onsets.push_back(i / 48000.0);
            }
            quietSince = i;
        }
    }
    return onsets;
}

TEST(TrackRecorderTest, BurstsComeBackWhereTheClockPlacedThemAcrossAPause) {
    MemoryTarget* target = nullptr;
    auto recorder = MakeRecorder(target);
    const auto ticks = [](double s) { return static_cast<std::int64_t>(std::llround(s * kTicksPerSecond)); };
    recorder->BeginRun(ticks(0), 0);
    Feed(*recorder, 0, 3.0, {1.0, 2.5});
    recorder->EndRun(ticks(3.0), 3 * 48000);
    Feed(*recorder, 3.0, 4.0, {3.5});  // captured while paused: left out
    recorder->BeginRun(ticks(4.0), 3 * 48000);
    Feed(*recorder, 4.0, 5.5, {4.5});  // recorded time 3.5 s
    ASSERT_FALSE(recorder->Finish(48000 * 9 / 2));  // 4.5 s recorded

    const std::vector<float> decoded = Decode(target->Copy());
    EXPECT_EQ(decoded.size(), 48000u * 9 / 2);
    const std::vector<double> onsets = Onsets(decoded);
    ASSERT_EQ(onsets.size(), 3u);
    const double expected[] = {1.0, 2.5, 3.5};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(onsets[i], expected[i], 0.003) << i;
}

TEST(TrackRecorderTest, AKilledTrackReadsToItsLastPageAndAFailedWriteIsRetried) {
    MemoryTarget* target = nullptr;
    auto recorder = MakeRecorder(target);
    int notices = 0;
    recorder->SetFailureNotice([&] { ++notices; });
    target->failuresLeft = 1;
    recorder->BeginRun(0, 0);
    Feed(*recorder, 0, 4.0, {1.0});
    // The pages written so far, as a crash now would leave them.
    for (int i = 0; i < 200 && !recorder->Failure(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder->Failure(), std::errc::no_space_on_device);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(recorder->Retry());
    for (int i = 0; i < 300 && Decode(target->Copy()).size() < 48000u * 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::size_t killedPackets = 0;
    SoundTrackProblem problem = SoundTrackProblem::None;
    const std::vector<float> killed = Decode(target->Copy(), &killedPackets, &problem);
    EXPECT_EQ(problem, SoundTrackProblem::None);  // pages are written whole
    EXPECT_GE(killed.size(), 48000u * 2);
    ASSERT_EQ(Onsets(killed).size(), 1u);
    EXPECT_NEAR(Onsets(killed)[0], 1.0, 0.003);

    ASSERT_FALSE(recorder->Finish(4 * 48000));
    EXPECT_EQ(Decode(target->Copy()).size(), 4u * 48000);
}

}  // namespace
}  // namespace glimwell
