// ScratchFile: a temporary file of the program's own for data that would cost too much memory.
// It is created in the system's folder for temporary files and removed by the system when it is
// closed, so nothing is left behind, not even when the program ends abruptly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/byte_buffer.h"

namespace glimwell {

class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    // Writes all of `bytes` after what was written before; the offset where they start, or
    // nothing when they could not all be written (a full disk): the file then takes no more.
    virtual std::optional<std::uint64_t> Append(ByteView bytes) = 0;
    // Reads out.size() bytes at `offset`; false when they are not all there. Safe beside Append
    // on another thread.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A new scratch file; nothing when the system gives none.
std::unique_ptr<ScratchFile> CreateScratchFile();

}  // namespace glimwell
