// Loading a recording for playback: the frames entry and the settings entry are read from the
// archive straight into memory, within limits; the frames are split and the period and the
// overlay read from the settings. Nothing is written to disk and nothing is thrown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/failure.h"
#include "platform/zip_extractor.h"
#include "format/ini_reader.h"
#include "format/playback_settings.h"

namespace glimwell {

// The frames of the loaded recording, oldest first. The frames entry is held once with the
// offset where each frame ends (four bytes per frame); the bytes go when the last frame has
// been taken or on Clear.
class FrameList {
public:
    FrameList() = default;
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;

    // Takes the frames entry's bytes and splits them into frames; an entry beyond
    // kMaxFramesEntryBytes gives no frame.
    void Assign(Bytes framesEntry);
    void Clear();

    bool Empty() const { return next_ == frames_.size(); }
    std::size_t Remaining() const { return frames_.size() - next_; }
    // The oldest frame not yet taken (not on an empty list); valid until the next PopFront,
    // Assign or Clear.
    ByteView Front() const;
    void PopFront();
    // Every frame not yet taken, oldest first; valid until the next PopFront, Assign or Clear.
    // The frames not yet taken, as views into the held entry (16 bytes each, made on request).
    std::vector<ByteView> Pending() const;

private:
    Bytes bytes_;
    std::vector<ByteView> frames_;
    std::size_t next_ = 0;
};

// What the player holds of the recording it plays.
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

// How much of a recording is taken into memory. The settings entry is a few dozen bytes; the
// frames entry is as large as the recording, up to a limit that a 64-bit player can hold.
inline constexpr std::uint64_t kDefaultFramesEntryLimit = 2ull << 30;
struct LoadLimits {
    std::uint64_t framesEntryBytes = kDefaultFramesEntryLimit;
    std::uint64_t settingsEntryBytes = kMaxSettingsBytes;
};

// What a load found wrong, for tests and callers that want to know; the player shows nothing.
struct LoadOutcome {
    EntryRefusal archive = EntryRefusal::None;
    EntryRefusal frames = EntryRefusal::None;
    EntryRefusal settings = EntryRefusal::None;
    // The archive file could not be opened, or memory ran out: the system's reason and the path.
    Failure failure;
};

// Reads the recording at `archive` (a file, or its bytes in memory) and fills the frames, the
// current frame number (0), the frame count, the period and the overlay of `state`, whatever
// the archive holds. Only the frames entry and "Config" are read, each within its limit; an
// archive with a repeated entry name or entries sharing their data gives no frames and the
// defaults. Missing or refused settings take their defaults: period 0, overlay at the screen's
// width + 10 and height + 10 (off the picture), no text. Writes nothing to disk; never throws.
// A file that cannot be opened, and memory that runs out, come back as the outcome's failure.
LoadOutcome LoadRecording(PlaybackState& state, const std::filesystem::path& archive, std::int32_t screenWidth,
                          std::int32_t screenHeight, const LoadLimits& limits = {}) noexcept;
LoadOutcome LoadRecording(PlaybackState& state, ByteView archive, std::int32_t screenWidth, std::int32_t screenHeight,
                          const LoadLimits& limits = {}) noexcept;

}  // namespace glimwell
