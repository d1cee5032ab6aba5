// FrameSource: the frames of the recording being played, by index, as the decoding worker and
// the seeking pass read them. The loader's in-memory frame list stands behind it today.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/byte_buffer.h"

namespace glimwell {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::int64_t Count() const = 0;
    // The bytes of frame `index` (0 <= index < Count()); read from worker threads, valid while
    // the source lives.
    virtual ByteView Frame(std::int64_t index) const = 0;
};

// Frames held as views into bytes that outlive the source.
class FrameViewSource final : public FrameSource {
public:
    explicit FrameViewSource(std::vector<ByteView> frames) : frames_(std::move(frames)) {}
    std::int64_t Count() const override { return static_cast<std::int64_t>(frames_.size()); }
    ByteView Frame(std::int64_t index) const override { return frames_[static_cast<std::size_t>(index)]; }

private:
    std::vector<ByteView> frames_;
};

}  // namespace glimwell
