// The hand-off between the index pass and the checkpoint pass: who waits for whom. The pass
// waits for a taker that takes, also while it reads a missed frame itself, never for one that
// has not started or rests, nor after it has ended; a frame it did not keep is told as missing, and nothing
// is kept before a taker follows.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "play/frame_hand_off.h"

namespace glimwell {
namespace {

using namespace std::chrono_literals;

const Bytes kFrame(100, 7);

// Gives frames `first`..`last` on a thread of its own; the future is ready when all are given.
std::future<void> GiveOnAThread(FrameHandOff& handOff, std::uint64_t first, std::uint64_t last) {
    return std::async(std::launch::async, [&handOff, first, last] {
        for (std::uint64_t n = first; n <= last; ++n) handOff.Give(kFrame, n);
    });
}

TEST(FrameHandOffTest, ThePassWaitsOnlyForATakerThatTakes) {
    const std::atomic<bool> stop{false};
    {
        SCOPED_TRACE("before a taker follows nothing is kept; then what does not fit is not kept while it does not take");
        FrameHandOff handOff(300);
        GiveOnAThread(handOff, 0, 4).get();
        EXPECT_EQ(handOff.KeptBytes(), 0u);
        handOff.Follow();
        handOff.Pause();
        GiveOnAThread(handOff, 5, 14).get();
        EXPECT_GT(handOff.KeptBytes(), 0u);
        EXPECT_LE(handOff.KeptBytes(), 300u);
        EXPECT_FALSE(handOff.Take(4, stop)) << "read from the file instead";
        EXPECT_EQ(handOff.Take(5, stop), kFrame);
        EXPECT_EQ(handOff.Take(6, stop), kFrame);
        EXPECT_FALSE(handOff.Take(7, stop));
    }
    {
        SCOPED_TRACE("a taker that takes holds the pass back, and gets every frame");
        FrameHandOff fed(300);
        fed.Follow();
        std::future<void> pass = GiveOnAThread(fed, 0, 99);
        for (std::uint64_t n = 0; n < 100; ++n) {
            ASSERT_EQ(fed.Take(n, stop), kFrame) << n;
            EXPECT_LE(fed.KeptBytes(), 300u);
        }
        EXPECT_EQ(pass.wait_for(5s), std::future_status::ready);
    }
    {
        SCOPED_TRACE("a taker that pauses lets the pass go on");
        FrameHandOff handOff(300);
        handOff.Follow();
        ASSERT_EQ(GiveOnAThread(handOff, 0, 0).wait_for(5s), std::future_status::ready);
        ASSERT_EQ(handOff.Take(0, stop), kFrame);
        std::future<void> pass = GiveOnAThread(handOff, 1, 50);
        EXPECT_EQ(pass.wait_for(100ms), std::future_status::timeout) << "held back while taking";
        handOff.Pause();
        EXPECT_EQ(pass.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(handOff.Take(1, stop), kFrame);
        EXPECT_FALSE(handOff.Take(40, stop)) << "missed: read from the file";
        std::future<void> more = GiveOnAThread(handOff, 51, 60);
        EXPECT_EQ(more.wait_for(100ms), std::future_status::timeout) << "held back while the taker catches up";
        handOff.End();
        EXPECT_EQ(more.wait_for(5s), std::future_status::ready);
    }
    {
        SCOPED_TRACE("a pass that ends, or is cancelled, waits no more");
        FrameHandOff handOff(300);
        handOff.Follow();
        ASSERT_EQ(GiveOnAThread(handOff, 0, 0).wait_for(5s), std::future_status::ready);
        ASSERT_EQ(handOff.Take(0, stop), kFrame);
        std::future<void> pass = GiveOnAThread(handOff, 1, 50);
        EXPECT_EQ(pass.wait_for(100ms), std::future_status::timeout);
        handOff.End();
        EXPECT_EQ(pass.wait_for(5s), std::future_status::ready);
    }
}

TEST(FrameHandOffTest, ATakerWaitsForThePassUntilItEndsOrStops) {
    FrameHandOff handOff;
    handOff.Follow();
    std::atomic<bool> stop{false};
    std::future<std::optional<Bytes>> taken = std::async(std::launch::async, [&] { return handOff.Take(3, stop); });
    EXPECT_EQ(taken.wait_for(50ms), std::future_status::timeout);
    GiveOnAThread(handOff, 0, 3).get();
    EXPECT_EQ(taken.get(), kFrame);
    EXPECT_TRUE(handOff.Reached(3));
    EXPECT_FALSE(handOff.Reached(4));

    taken = std::async(std::launch::async, [&] { return handOff.Take(4, stop); });
    EXPECT_EQ(taken.wait_for(50ms), std::future_status::timeout);
    stop = true;
    EXPECT_FALSE(taken.get());
    stop = false;
    handOff.End();
    EXPECT_TRUE(handOff.Reached(4));
    EXPECT_FALSE(handOff.Take(4, stop));

    FrameHandOff large(10);
    large.Follow();
    GiveOnAThread(large, 0, 0).get();
    EXPECT_EQ(large.Take(0, stop), kFrame) << "a frame alone is kept whatever its size";
}

}  // namespace
}  // namespace glimwell
