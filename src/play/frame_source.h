// FrameSource: the frames of the recording being played, by index, as the decoding worker, the
// seek replay and the checkpoint pass read them. The archive's frame cursors stand behind it in
// the player (ArchiveFrameSource); tests may hold frames in memory (FrameViewSource).
#pragma once

#include <cstdint>
#include <vector>

#include "format/changed_area.h"
#include "platform/byte_buffer.h"

namespace glimwell {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The frames known so far. It may grow while the recording is still being counted; it
    // never shrinks.
    virtual std::int64_t Count() const = 0;
    // True once Count() is final.
    virtual bool Complete() const { return true; }
    // The bytes of frame `index` (0 <= index < Count()), read from worker threads. The view is
    // valid until the same thread's next Frame call: every caller decodes the frame at once.
    // Empty when the frame cannot be read.
    virtual ByteView Frame(std::int64_t index) const = 0;
    // What stretches of frames change, as far as known (see FrameIndex::Stretches); nothing
    // when the source does not know.
    virtual std::vector<FrameStretch> Stretches() const { return {}; }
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
