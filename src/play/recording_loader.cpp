// The player's frames and the state a load fills.
#include "play/recording_loader.h"

#include <algorithm>

#include "format/frame_splitter.h"
#include "platform/text_codec.h"

namespace glimwell {

void PlaybackFrames::Start(std::shared_ptr<const RecordingArchive> archive) {
    Clear();
    if (archive) stream_ = std::make_unique<FrameStream>(std::move(archive));
}

void PlaybackFrames::Assign(Bytes framesEntry) {
    Clear();
    held_ = std::move(framesEntry);
    heldFrames_ = SplitFrames(held_);
}

void PlaybackFrames::Clear() {
    stream_.reset();
    front_.reset();
    Bytes().swap(held_);
    std::vector<ByteView>().swap(heldFrames_);
    next_ = 0;
}

bool PlaybackFrames::Empty() {
    if (front_) return false;
    if (stream_) {
        if (const std::optional<StreamedFrame> frame = stream_->Next()) front_ = frame->bytes;
    } else if (next_ < heldFrames_.size()) {
        front_ = heldFrames_[next_++];
    }
    return !front_;
}

ByteView PlaybackFrames::Front() {
    Empty();
    return front_.value_or(ByteView{});
}

void PlaybackFrames::PopFront() {
    Empty();
    front_.reset();
}

void PlaybackState::UpdateFrameCount() {
    if (!index) return;
    const std::uint64_t counted = std::max<std::uint64_t>(index->FramesCounted(), static_cast<std::uint64_t>(
                                                                                      std::max(currentFrame, 0)));
    frameCount = static_cast<std::int32_t>(std::min<std::uint64_t>(counted, INT32_MAX));
}

void ApplyLoadedRecording(PlaybackState& state, const LoadedRecording& loaded, std::int32_t screenWidth,
                          std::int32_t screenHeight) {
    state.frames.Start(loaded.archive);
    state.index = loaded.index;
    state.currentFrame = 0;
    state.frameCount = 0;
    const PlaybackSettings settings = ReadPlaybackSettings(loaded.settings, screenWidth, screenHeight);
    state.framePeriod = settings.framePeriod;
    state.overlayX = settings.overlayX;
    state.overlayY = settings.overlayY;
    state.overlayText = GbkToWide(settings.overlayText);
    state.UpdateFrameCount();
}

}  // namespace glimwell
