// Rebuilds the pictures of a recording on a worker thread, a few frames ahead of the encoder,
// so that reading records and decoding their payloads runs beside encoding instead of before it.
// The pictures live in a small ring of slots, which the encoder reads while the worker fills the
// others: the worker brings the next slot up to the last picture (copying only what changed since
// the slot last held one) and draws the frame straight into it, by the player's drawing rule, so
// no picture besides the slots is kept. At most kPipelineDepth pictures wait; a slower encoder makes the
// worker wait, so memory stays bounded. The worker reads the frames itself, one at a time, from
// a FrameSequence (a stream from the archive, for a recording of any length).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "export/frame_sequence.h"
#include "format/pixel_rect.h"
#include "format/picture_view.h"
#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::size_t kPipelineDepth = 3;
// The slots of a very large picture are limited to this many bytes together.
inline constexpr std::size_t kPipelineBytes = std::size_t{256} << 20;

class PicturePipeline {
public:
    struct Picture {
        PictureView image;  // the whole picture after the frame
        PixelRect covered;                // what the frame's records covered
        PixelRect changed;                // the pixels among those that differ from the picture before
    };

    // Starts rebuilding the frames that `frames` gives from where it stands onto a `width` x
    // `height` picture that starts black. `frames` must outlive the pipeline and is read only by
    // its worker while the pipeline lives. The first `skip` frames are applied but not handed
    // out; the first picture handed out after them covers the whole picture, so that an export
    // of a range starts with a whole picture.
    PicturePipeline(FrameSequence& frames, std::int32_t width, std::int32_t height, std::size_t skip = 0);
    // Stops the worker, also in the middle of the frames (cancel or failure).
    ~PicturePipeline();
    PicturePipeline(const PicturePipeline&) = delete;
    PicturePipeline& operator=(const PicturePipeline&) = delete;

    // The next frame's picture, valid until the next call; nothing once the frames ended. Throws
    // std::bad_alloc when the worker ran out of memory.
    std::optional<Picture> Next();

private:
    void Run(std::int32_t width, std::int32_t height, std::size_t skip);

    FrameSequence& frames_;
    std::vector<PictureBuffer> slots_;
    std::vector<PixelRect> covered_;  // per slot: what picture i (in slot i % count) covered
    std::vector<PixelRect> differing_;  // and what it changed
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t produced_ = 0;  // pictures ready
    std::size_t consumed_ = 0;  // pictures handed out; the last one is still being read
    bool stop_ = false;
    bool ended_ = false;  // the worker found no more frames
    bool failed_ = false;
    std::thread worker_;
};

}  // namespace glimwell
