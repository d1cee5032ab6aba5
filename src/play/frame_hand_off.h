// FrameHandOff: the frames the index pass has just read, handed on to the checkpoint pass, so
// that the recording is inflated once for both. The pass gives each frame as it reads it; the
// checkpoint pass takes them in order on its own worker. A bounded number of bytes waits in
// between: while the taker takes, a pass that gets that far ahead waits for it, so the last
// checkpoints are taken soon after the last frame is counted. While the taker cannot take (it
// rests for playback, or waits for a frame to be counted), the pass never waits: frames beyond
// the bound are not kept, and the taker reads those from the file itself, holding the pass back
// meanwhile so that it catches up instead of missing ever more. Before a taker follows, nothing
// is kept.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/byte_buffer.h"

namespace glimwell {

// Frames kept between the passes: about a hundred and fifty frames of a recording of a person's
// desktop, some seconds of lead for the index pass, and one whole 1080p BMP frame.
inline constexpr std::size_t kHandOffBytes = 8u << 20;

class FrameHandOff {
public:
    explicit FrameHandOff(std::size_t maxBytes = kHandOffBytes) : maxBytes_(maxBytes) {}
    FrameHandOff(const FrameHandOff&) = delete;
    FrameHandOff& operator=(const FrameHandOff&) = delete;

    // The pass: frame `number` (numbers ascend) is kept for the taker, once one follows. When
    // that would hold more than the bound and the taker is taking, waits until it has taken
    // enough; when it is not, the frame is not kept. A frame alone is kept whatever its size.
    void Give(ByteView frame, std::uint64_t number);
    // The pass has ended (its last frame given, cancelled or failed): Give waits no more.
    void End();

    // The taker: frame `number` as the pass gave it, waiting while the pass has not reached it
    // and neither ended nor `stop` was set. Nothing when it was not kept (then it is read from
    // the file, the taker still taking), and earlier frames still kept are let go. Taking
    // starts again with every call.
    std::optional<Bytes> Take(std::uint64_t number, const std::atomic<bool>& stop);
    // The taker will take from now on, before its first Take: the pass waits for it from here.
    void Follow();
    // True once the pass has gone past frame `number` or ended: Take then waits for nothing.
    bool Reached(std::uint64_t number) const;
    // The taker takes nothing for a while (until its next Take): it rests, or waits for a frame
    // to be counted, which the pass must not wait for in turn. The pass does not wait for it.
    void Pause();

    // What the kept frames take, their bytes and their keeping.
    std::size_t KeptBytes() const;

private:
    struct Kept {
        std::uint64_t number;
        Bytes bytes;
    };
    static std::size_t Cost(std::size_t frameBytes);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Kept> kept_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
    std::uint64_t given_ = 0;  // frames the pass has gone past
    bool ended_ = false;
    bool followed_ = false;  // frames are kept only once a taker follows
    bool taking_ = false;
};

}  // namespace glimwell
