// Taking and giving back pooled buffers.
#include "record/byte_pool.h"

#include <algorithm>

namespace glimwell {

PooledBytes::~PooledBytes() { GiveBack(); }

PooledBytes& PooledBytes::operator=(PooledBytes&& other) noexcept {
    if (this != &other) {
        GiveBack();
        bytes_ = std::move(other.bytes_);
        pool_ = std::move(other.pool_);
    }
    return *this;
}

void PooledBytes::GiveBack() {
    if (pool_) pool_->Give(std::move(bytes_));
    pool_.reset();
    bytes_ = {};
}

std::shared_ptr<BytePool> BytePool::Create(std::size_t maxKeptBytes) {
    return std::shared_ptr<BytePool>(new BytePool(maxKeptBytes));
}

PooledBytes BytePool::Take(std::size_t size) {
    Bytes bytes;
    {
        const std::lock_guard lock(mutex_);
        // A buffer that holds `size`, the smallest such; else the largest, which grows once.
        const auto better = [size](const Bytes& a, const Bytes& b) {
            const bool aFits = a.capacity() >= size, bFits = b.capacity() >= size;
            if (aFits != bFits) return aFits;
            return aFits ? a.capacity() < b.capacity() : a.capacity() > b.capacity();
        };
        const auto best = std::min_element(kept_.begin(), kept_.end(), better);
        if (best != kept_.end()) {
            keptBytes_ -= best->capacity();
            bytes = std::move(*best);
            kept_.erase(best);
        }
    }
    // Growing within the capacity writes only the added bytes; shrinking writes none.
    bytes.resize(size);
    return PooledBytes(std::move(bytes), shared_from_this());
}

std::size_t BytePool::KeptBytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

void BytePool::Give(Bytes bytes) {
    if (bytes.capacity() == 0) return;
    const std::lock_guard lock(mutex_);
    if (keptBytes_ + bytes.capacity() > maxKeptBytes_) return;  // freed here, outside the pool's bound
    keptBytes_ += bytes.capacity();
    kept_.push_back(std::move(bytes));
}

}  // namespace glimwell
