// LoadRecording over the archive reader and the frame stream, and the frame list it fills.
#include "play/recording_loader.h"

#include <algorithm>
#include <new>

#include "format/frame_splitter.h"
#include "format/frame_stream.h"
#include "platform/text_codec.h"

namespace glimwell {

// Drops any frames held before, then copies each frame that SplitFrames finds into the list.
void FrameList::Assign(Bytes framesEntry) {
    Clear();
    for (ByteView frame : SplitFrames(framesEntry)) Add(frame);
}

// Each end is cumulative: frames of 3 and then 5 bytes give ends_ {3, 8}.
void FrameList::Add(ByteView frame) {
    bytes_.insert(bytes_.end(), frame.begin(), frame.end());
    ends_.push_back(bytes_.size());
}

ByteView FrameList::At(std::size_t index) const {
    // A frame starts where the one before it ends. With ends_ {3, 8}, index 1 is bytes 3 to 8,
    // five long.
    const std::uint64_t start = index == 0 ? 0 : ends_[index - 1];
    return ByteView(bytes_).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(ends_[index] - start));
}

// Needs a non-empty list, so that next_ indexes an existing end.
ByteView FrameList::Front() const { return At(next_); }

std::vector<ByteView> FrameList::Pending() const {
    std::vector<ByteView> frames;
    frames.reserve(Remaining());
    for (std::size_t i = next_; i < ends_.size(); ++i) frames.push_back(At(i));
    return frames;
}

void FrameList::Clear() {
    // Swapping with empty containers gives their memory back, which clear() alone would keep.
    Bytes().swap(bytes_);
    std::vector<std::uint64_t>().swap(ends_);
    next_ = 0;
}

void FrameList::PopFront() {
    if (Empty()) return;
    // Taken frames stay in memory until the last one is popped. Then the whole buffer is released
    // and next_ returns to 0.
    if (++next_ == ends_.size()) Clear();
}

namespace {

void ApplySettings(PlaybackState& state, const PlaybackSettings& settings) {
    state.framePeriod = settings.framePeriod;
    state.overlayX = settings.overlayX;
    state.overlayY = settings.overlayY;
    state.overlayText = GbkToWide(settings.overlayText);
}

// Resets the frames, the current frame, the count and the overlay first, so a failed load leaves
// nothing of an earlier recording.
ArchiveStatus Load(PlaybackState& state, const std::shared_ptr<const RecordingArchive>& archive,
                   ArchiveStatus status, std::int32_t screenWidth, std::int32_t screenHeight) noexcept {
    state.frames.Clear();
    state.currentFrame = 0;
    state.frameCount = 0;
    state.overlayText.clear();
    try {
        ApplySettings(state, archive ? ReadPlaybackSettings(archive->Settings(), screenWidth, screenHeight)
                                     : DefaultPlaybackSettings(screenWidth, screenHeight));
        if (archive) {
            FrameStream stream(archive);
            while (const std::optional<StreamedFrame> frame = stream.Next()) state.frames.Add(frame->bytes);
            // A stream that ends early reports it here, while the frames added before stay in the
            // list.
            status = stream.Status();
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure keeps no frames.
        state.frames.Clear();
        status = ArchiveStatus{ArchiveProblem::OutOfMemory, {}};
    }
    // The count is clamped to fit the 32-bit field.
    state.frameCount = static_cast<std::int32_t>(std::min<std::size_t>(state.frames.Remaining(), INT32_MAX));
    return status;
}

}  // namespace

ArchiveStatus LoadRecording(PlaybackState& state, const std::filesystem::path& path, std::int32_t screenWidth,
                            std::int32_t screenHeight) noexcept {
    ArchiveStatus status;
    // A null archive is still passed on. Load then applies the default settings and reads no
    // frames.
    const std::shared_ptr<const RecordingArchive> archive = RecordingArchive::Open(path, status);
    return Load(state, archive, status, screenWidth, screenHeight);
}

ArchiveStatus LoadRecording(PlaybackState& state, std::shared_ptr<ByteSource> source, std::int32_t screenWidth,
                            std::int32_t screenHeight) noexcept {
    ArchiveStatus status;
    std::shared_ptr<const RecordingArchive> archive;
    try {
        archive = RecordingArchive::Open(std::move(source), status);
    } catch (const std::bad_alloc&) {
        status.problem = ArchiveProblem::OutOfMemory;
    }
    return Load(state, archive, status, screenWidth, screenHeight);
}

}  // namespace glimwell
