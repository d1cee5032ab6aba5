// The pool of the jobs' pixel buffers: a buffer comes back with its pages to the next take, the
// best-fitting one is chosen, and the pool never keeps more than its bound.
#include "record/byte_pool.h"

#include <gtest/gtest.h>

#include <thread>

namespace glimwell {
namespace {

TEST(BytePoolTest, GivenBackBufferIsTakenAgainWithoutNewMemory) {
    auto pool = BytePool::Create(1 << 20);
    const std::uint8_t* first = nullptr;
    {
        PooledBytes bytes = pool->Take(1000);
        ASSERT_EQ(bytes.size(), 1000u);
        bytes.data()[999] = 7;
        first = bytes.data();
    }
    EXPECT_EQ(pool->KeptBytes(), 1000u);
    PooledBytes again = pool->Take(800);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.size(), 800u);
    EXPECT_EQ(pool->KeptBytes(), 0u);
}

TEST(BytePoolTest, TakesTheSmallestBufferThatFitsElseTheLargest) {
    auto pool = BytePool::Create(1 << 20);
    const std::uint8_t *small = nullptr, *large = nullptr;
    {
        PooledBytes a = pool->Take(100), b = pool->Take(5000);
        small = a.data();
        large = b.data();
    }
    EXPECT_EQ(pool->Take(50).data(), small);
    EXPECT_EQ(pool->Take(3000).data(), large);
    const PooledBytes grown = pool->Take(9000);  // none fits: the largest kept one grows
    EXPECT_EQ(grown.size(), 9000u);
    EXPECT_EQ(pool->KeptBytes(), 100u);
}

TEST(BytePoolTest, KeepsNoMoreThanItsBoundAndOutlivesItsOwner) {
    auto pool = BytePool::Create(4096);
    std::vector<PooledBytes> taken;
    for (int i = 0; i < 3; ++i) taken.push_back(pool->Take(2048));
    PooledBytes late = pool->Take(2048);
    taken.clear();
    EXPECT_EQ(pool->KeptBytes(), 4096u);

    // A buffer still with an encoder when the recording ends goes back to a pool nobody holds.
    pool.reset();
    std::thread([moved = std::move(late)]() mutable { PooledBytes gone = std::move(moved); }).join();
}

}  // namespace
}  // namespace glimwell
