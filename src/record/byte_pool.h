// BytePool: keeps large byte buffers for reuse from one capture tick to the next. A buffer of
// several MB that is freed and allocated again every tick gets fresh zeroed pages from the
// system each time, and for a whole-screen change those page faults cost more than copying the
// pixels; a reused buffer keeps its pages. PooledBytes hands its buffer back when it goes, on
// whichever thread that is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/byte_buffer.h"

namespace glimwell {

class BytePool;

class PooledBytes {
public:
    PooledBytes() = default;
    // A buffer of its own, freed as usual: jobs made outside capture (tests, benchmarks).
    PooledBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
    PooledBytes(Bytes bytes, std::shared_ptr<BytePool> pool) : bytes_(std::move(bytes)), pool_(std::move(pool)) {}
    ~PooledBytes();
    PooledBytes(PooledBytes&&) noexcept = default;
    PooledBytes& operator=(PooledBytes&& other) noexcept;
    PooledBytes(const PooledBytes&) = delete;
    PooledBytes& operator=(const PooledBytes&) = delete;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    void GiveBack();

    Bytes bytes_;
    std::shared_ptr<BytePool> pool_;
};

class BytePool : public std::enable_shared_from_this<BytePool> {
public:
    // Keeps given-back buffers while their capacities add up to at most `maxKeptBytes`.
    static std::shared_ptr<BytePool> Create(std::size_t maxKeptBytes);

    // A buffer of `size` bytes whose content is left as it was: the caller overwrites it.
    PooledBytes Take(std::size_t size);
    std::size_t KeptBytes() const;

private:
    friend class PooledBytes;
    explicit BytePool(std::size_t maxKeptBytes) : maxKeptBytes_(maxKeptBytes) {}
    void Give(Bytes bytes);

    const std::size_t maxKeptBytes_;
    mutable std::mutex mutex_;
    std::vector<Bytes> kept_;
    std::size_t keptBytes_ = 0;
};

}  // namespace glimwell
