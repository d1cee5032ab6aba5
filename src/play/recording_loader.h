// What the player holds of the recording it plays, and LoadRecording, which fills it through the
// archive reader (format/recording_archive.h) and the frame stream (format/frame_stream.h):
// 64-bit offsets, stored and deflated entries, the CRC checked, a truncated entry giving its
// complete frames. The player's decoding worker still reads frames by index, so the frames are
// held in memory here; PlaybackLoader (play/playback_loader.h) is the loading off the window's
// thread that the streaming player takes over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/playback_settings.h"
#include "format/recording_archive.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// The frames of the loaded recording, oldest first, back to back without their delimiters, and
// the offset where each ends (eight bytes per frame).
class FrameList {
public:
    FrameList() = default;
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;

    // Takes a whole frames entry's bytes and splits them into frames.
    void Assign(Bytes framesEntry);
    // Adds one frame after the others.
    void Add(ByteView frame);
    void Clear();

    bool Empty() const { return next_ == ends_.size(); }
    std::size_t Remaining() const { return ends_.size() - next_; }
    // The oldest frame not yet taken (not on an empty list); valid until the next PopFront,
    // Assign, Add or Clear.
    ByteView Front() const;
    void PopFront();
    // The frames not yet taken, as views into the held bytes; valid until the next PopFront,
    // Assign, Add or Clear.
    std::vector<ByteView> Pending() const;

private:
    ByteView At(std::size_t index) const;

    Bytes bytes_;
    std::vector<std::uint64_t> ends_;
    std::size_t next_ = 0;
};

struct PlaybackState {
    std::wstring recordingPath;
    FrameList frames;
    std::int32_t currentFrame = 0;
    std::int32_t frameCount = 0;
    bool loaded = false;
    std::int32_t framePeriod = 0;  // milliseconds
    std::int32_t overlayX = 0;
    std::int32_t overlayY = 0;
    std::wstring overlayText;
};

// Reads the recording at `archive` into `state`: frames from the first, the current frame 0,
// the count, the period and the overlay (the defaults when the settings are missing or
// refused). What the reader found wrong comes back: a recording that cannot be opened gives no
// frames; one whose frames end early keeps those read before. Writes nothing; never throws.
ArchiveStatus LoadRecording(PlaybackState& state, const std::filesystem::path& archive, std::int32_t screenWidth,
                            std::int32_t screenHeight) noexcept;
ArchiveStatus LoadRecording(PlaybackState& state, std::shared_ptr<ByteSource> archive, std::int32_t screenWidth,
                            std::int32_t screenHeight) noexcept;

}  // namespace glimwell
