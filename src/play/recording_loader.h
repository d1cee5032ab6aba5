// What the player holds of the recording it plays: the frames in order, read as a stream from
// the archive (or held in memory by tests), the frame count as far as the index pass has come,
// the period and the overlay. Nothing of the recording is taken whole into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/frame_index.h"
#include "format/frame_stream.h"
#include "format/playback_settings.h"
#include "format/recording_archive.h"
#include "platform/byte_buffer.h"
#include "play/playback_loader.h"

namespace glimwell {

// The frames of the loaded recording, oldest first, one at a time.
class PlaybackFrames {
public:
    PlaybackFrames() = default;
    PlaybackFrames(const PlaybackFrames&) = delete;
    PlaybackFrames& operator=(const PlaybackFrames&) = delete;

    // From the archive's first frame.
    void Start(std::shared_ptr<const RecordingArchive> archive);
    // A frames entry held in memory, split whole (tests).
    void Assign(Bytes framesEntry);
    void Clear();

    // True when no frame is left; reads the next one from the stream when needed.
    bool Empty();
    // The oldest frame not yet taken (not on an empty list); valid until PopFront, Start,
    // Assign or Clear.
    ByteView Front();
    void PopFront();
    // Why the frames ended before the entry did (None for a clean end, or while frames come).
    ArchiveStatus Status() const { return stream_ ? stream_->Status() : ArchiveStatus{}; }

private:
    std::unique_ptr<FrameStream> stream_;
    std::optional<ByteView> front_;
    Bytes held_;
    std::vector<ByteView> heldFrames_;
    std::size_t next_ = 0;
};

struct PlaybackState {
    std::wstring recordingPath;
    PlaybackFrames frames;
    std::int32_t currentFrame = 0;
    std::int32_t frameCount = 0;  // the caption's total: frames counted so far, final once known
    bool loaded = false;
    std::int32_t framePeriod = 0;  // milliseconds
    std::int32_t overlayX = 0;
    std::int32_t overlayY = 0;
    std::wstring overlayText;
    // The loader of the recording and what it gave; the index goes on counting on its worker.
    PlaybackLoader loader;
    std::shared_ptr<FrameIndex> index;

    // Brings frameCount up to the index's count (never below the frames already shown).
    void UpdateFrameCount();
};

// Fills `state` from a loaded recording: frames from the first, settings (the defaults when the
// entry is missing), the index. For a recording that could not be opened, no frames and the
// default settings.
void ApplyLoadedRecording(PlaybackState& state, const LoadedRecording& loaded, std::int32_t screenWidth,
                          std::int32_t screenHeight);

}  // namespace glimwell
