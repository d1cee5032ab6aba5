// ArchiveFrameSource: the frames of an open recording, read from the file as they are asked for.
// The count is what the index pass has counted so far; each reading thread (the decoding worker,
// the checkpoint pass) gets a FrameCursor of its own, so reads in order stay cheap and no thread
// disturbs another's stream. Nothing but the cursors' buffers is held in memory.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "format/frame_index.h"
#include "format/recording_archive.h"
#include "play/frame_source.h"

namespace glimwell {

class ArchiveFrameSource final : public FrameSource {
public:
    ArchiveFrameSource(std::shared_ptr<const RecordingArchive> archive, std::shared_ptr<const FrameIndex> index);

    std::int64_t Count() const override;
    bool Complete() const override { return index_->Finished(); }
    ByteView Frame(std::int64_t index) const override;
    std::vector<FrameStretch> Stretches() const override { return index_->Stretches(); }

    const std::shared_ptr<const RecordingArchive>& Archive() const { return archive_; }
    const std::shared_ptr<const FrameIndex>& Index() const { return index_; }
    // Ends every read that runs and every later one at once (they give empty frames): the
    // player calls it before it waits for its reading threads, so that no frame, however long,
    // holds up its closing.
    void CancelReads() const { cancelled_.store(true); }

private:
    FrameCursor& CursorOfThisThread() const;

    std::shared_ptr<const RecordingArchive> archive_;
    std::shared_ptr<const FrameIndex> index_;
    mutable std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    // One per thread that has read; a cursor is only ever used by its own thread. The player's
    // reading threads are few (the decoder's worker and one checkpoint pass per load), and the
    // cursors go with the source.
    mutable std::map<std::thread::id, std::unique_ptr<FrameCursor>> cursors_;
};

}  // namespace glimwell
