// The queue between the player's decode worker and its render thread: frames come out in order
// across the ring's end, a restart drops what was queued and refuses (and wakes) a push of the
// run before, and a batch larger than the queue goes in as the consumer makes room.
#include "sound/playback_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

namespace glimwell {
namespace {

using namespace std::chrono_literals;

std::vector<float> Frames(float from, std::size_t count) {
    std::vector<float> v(2 * count);
    for (std::size_t i = 0; i < count; ++i) v[2 * i] = v[2 * i + 1] = from + static_cast<float>(i);
    return v;
}

TEST(PlaybackQueueTest, FramesComeOutInOrderAcrossTheRingsEnd) {
    PlaybackQueue queue(5, 2);
    queue.Restart(1);
    std::vector<float> out(10);
    ASSERT_TRUE(queue.Push(1, Frames(0, 4).data(), 4));
    EXPECT_EQ(queue.Pop(out.data(), 3), 3u);
    ASSERT_TRUE(queue.Push(1, Frames(4, 4).data(), 4));  // wraps
    EXPECT_EQ(queue.Size(), 5u);
    EXPECT_EQ(queue.Pop(out.data(), 10), 5u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.end()), Frames(3, 5));
}

TEST(PlaybackQueueTest, ARestartDropsTheQueueAndRefusesAndWakesThePushOfTheRunBefore) {
    PlaybackQueue queue(4, 2);
    queue.Restart(1);
    ASSERT_TRUE(queue.Push(1, Frames(0, 4).data(), 4));
    auto blocked = std::async(std::launch::async, [&] { return queue.Push(1, Frames(4, 2).data(), 2); });
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);  // full: it waits
    queue.Restart(2);
    EXPECT_FALSE(blocked.get());
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_FALSE(queue.Push(1, Frames(0, 1).data(), 1));
    EXPECT_TRUE(queue.Push(2, Frames(9, 1).data(), 1));
    std::vector<float> out(2);
    EXPECT_EQ(queue.Pop(out.data(), 1), 1u);
    EXPECT_EQ(out, Frames(9, 1));
    queue.Close();
    EXPECT_FALSE(queue.Push(2, Frames(0, 8).data(), 8));  // never waits once closed
}

TEST(PlaybackQueueTest, ABatchLargerThanTheQueueGoesInAsRoomIsMade) {
    PlaybackQueue queue(3, 2);
    queue.Restart(7);
    const std::vector<float> batch = Frames(0, 20);
    auto pushed = std::async(std::launch::async, [&] { return queue.Push(7, batch.data(), 20); });
    std::vector<float> got;
    std::vector<float> out(4);
    while (got.size() < batch.size()) {
        const std::size_t n = queue.Pop(out.data(), 2);
        got.insert(got.end(), out.begin(), out.begin() + 2 * n);
        if (n == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(pushed.get());
    EXPECT_EQ(got, batch);
}

}  // namespace
}  // namespace glimwell
