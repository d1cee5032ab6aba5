// The memory source; file sources live in byte_source_win.cpp and byte_source_posix.cpp.
#include "platform/byte_source.h"

#include <algorithm>

namespace glimwell {

std::size_t MemoryByteSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code&) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::copy_n(bytes_.data() + offset, count, out.data());
    return count;
}

}  // namespace glimwell
