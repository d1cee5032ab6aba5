// Random reads at 64-bit offsets from a file or from bytes in memory. The archive reader, its
// index pass and the player's frame stream read one source from several threads at once, so
// ReadAt keeps no position of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "platform/byte_buffer.h"
#include "platform/failure.h"

namespace glimwell {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes in the source when it was opened.
    virtual std::uint64_t Size() const = 0;
    // Reads up to out.size() bytes at `offset`; fewer only at the end of the source or on a
    // system error, which is then set in `error`. Safe to call from several threads at once.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code& error) = 0;
};

// A view of bytes in memory (tests, the fuzz target); the bytes must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::error_code& error) override;

private:
    ByteView bytes_;
};

// Opens a file for reading. Other programs may still read it, rename it or remove it while it
// is open (the open handle keeps reading the old bytes), but not write into it. Nothing, and
// the system's reason in `failure`, when it cannot be opened.
std::unique_ptr<ByteSource> OpenFileSource(const std::filesystem::path& path, Failure& failure);

}  // namespace glimwell
