// ArchiveFrameSource: a frame cursor per reading thread over the archive and its index.
#include "play/archive_frame_source.h"

#include <algorithm>
#include <limits>

namespace glimwell {

ArchiveFrameSource::ArchiveFrameSource(std::shared_ptr<const RecordingArchive> archive,
                                       std::shared_ptr<const FrameIndex> index)
    : archive_(std::move(archive)), index_(std::move(index)) {}

std::int64_t ArchiveFrameSource::Count() const {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(index_->FramesCounted(), std::numeric_limits<std::int64_t>::max()));
}

FrameCursor& ArchiveFrameSource::CursorOfThisThread() const {
    std::lock_guard lock(mutex_);
    std::unique_ptr<FrameCursor>& cursor = cursors_[std::this_thread::get_id()];
    if (!cursor) {
        FrameStreamOptions options;
        options.cancel = &cancelled_;
        cursor = std::make_unique<FrameCursor>(archive_, index_, std::move(options));
    }
    return *cursor;
}

ByteView ArchiveFrameSource::Frame(std::int64_t index) const {
    if (index < 0) return {};
    try {
        const std::optional<StreamedFrame> frame = CursorOfThisThread().Read(static_cast<std::uint64_t>(index));
        return frame ? frame->bytes : ByteView{};
    } catch (const std::bad_alloc&) {
        return {};  // no cursor for this thread: the frame stays empty, playback goes on
    }
}

}  // namespace glimwell
