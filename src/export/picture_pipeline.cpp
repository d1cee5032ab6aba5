// The worker side draws each frame into the next slot of the ring; the caller's side waits for
// the next slot. A slot is refilled only after the caller moved past it.
#include "export/picture_pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "export/picture_rebuilder.h"
#include "format/decoded_frame.h"

namespace glimwell {

namespace {

void CopyArea(const PictureView& from, const PictureView& to, const PixelRect& area) {
    if (!area.HasPixels()) return;
    const std::size_t offset = static_cast<std::size_t>(area.left) * kPictureBytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(area.Width()) * kPictureBytesPerPixel;
    for (std::int32_t y = area.top; y < area.bottom; ++y) std::memcpy(to.Row(y) + offset, from.Row(y) + offset, bytes);
}

}  // namespace

PicturePipeline::PicturePipeline(FrameSequence& frames, std::int32_t width, std::int32_t height, std::size_t skip)
    : frames_(frames) {
    const std::size_t pictureBytes = std::max<std::size_t>(1, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kPictureBytesPerPixel);
    // One slot being read and up to kPipelineDepth waiting, fewer for very large pictures.
    const std::size_t count = std::clamp<std::size_t>(kPipelineBytes / pictureBytes, 2, kPipelineDepth + 1);
    slots_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) slots_.emplace_back(width, height);
    covered_.resize(count);
    differing_.resize(count);
    worker_ = std::thread([this, width, height, skip] { Run(width, height, skip); });
}

PicturePipeline::~PicturePipeline() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void PicturePipeline::Run(std::int32_t width, std::int32_t height, std::size_t skip) {
    try {
        const std::size_t count = slots_.size();
        // The buffers of small records' patches are kept for the next ones; a patch of more than
        // a quarter of the picture is let go, so that no whole picture's patch stays beside the
        // slots for the rest of a long recording.
        PatchBufferPool patches(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                kPictureBytesPerPixel / 4);
        // No record larger than the largest picture export holds is decoded: one such record
        // alone would take more memory than the whole export may.
        const std::uint64_t maxPixels = std::min(kMaxImagePixels, kMaxExportPixels);
        PixelRect sinceBlack;  // every pixel changed so far, for slots that still hold black
        bool ended = false;
        // The frames before a range are drawn into the first slot, which holds no picture yet.
        for (std::size_t skipped = 0; skipped < skip; ++skipped) {
            const std::optional<ByteView> frame = frames_.Next();
            if (!frame) {
                ended = true;
                break;
            }
            DrawFrame(*frame, slots_[0].View(), patches, maxPixels, &sinceBlack);
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        for (std::size_t i = 0; !ended; ++i) {
            const std::optional<ByteView> frame = frames_.Next();
            if (!frame) break;
            {
                // Slot i % count was last handed out as picture i - count; wait until the
                // caller moved past it.
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || i < consumed_ + count - 1; });
                if (stop_) return;
            }
            // The frame is drawn straight into the slot, once the slot shows picture i - 1: it
            // holds picture i - count (or black), and what changed since is copied over from the
            // slot of picture i - 1, which the caller may be reading too.
            const PictureView slot = slots_[i % count].View();
            if (i > 0) {
                const PictureView previous = slots_[(i - 1) % count].View();
                if (i < count) {
                    CopyArea(previous, slot, sinceBlack);
                } else {
                    for (std::size_t j = i - count + 1; j < i; ++j) CopyArea(previous, slot, differing_[j % count]);
                }
            }
            PixelRect differing;
            PixelRect covered = DrawFrame(*frame, slot, patches, maxPixels, &differing);
            if (i < count) sinceBlack = Union(sinceBlack, differing);
            // The skipped frames never reached the caller: the first picture handed out is whole.
            if (i == 0 && skip > 0) covered = differing = {0, 0, width, height};
            covered_[i % count] = covered;  // replaces picture i - count's, which is no longer needed
            differing_[i % count] = differing;
            {
                std::lock_guard lock(mutex_);
                produced_ = i + 1;
            }
            changed_.notify_all();
        }
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    } catch (const std::bad_alloc&) {
        {
            std::lock_guard lock(mutex_);
            failed_ = true;
        }
        changed_.notify_all();
    }
}

std::optional<PicturePipeline::Picture> PicturePipeline::Next() {
    std::unique_lock lock(mutex_);
    const std::size_t i = consumed_;
    changed_.wait(lock, [&] { return failed_ || ended_ || produced_ > i; });
    if (produced_ <= i) {
        if (failed_) throw std::bad_alloc();
        return std::nullopt;
    }
    ++consumed_;
    const Picture picture{slots_[i % slots_.size()].View(), covered_[i % slots_.size()], differing_[i % slots_.size()]};
    lock.unlock();
    changed_.notify_all();
    return picture;
}

}  // namespace glimwell
