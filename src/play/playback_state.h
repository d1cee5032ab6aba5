// What the player and its control window share about the recording being played: its path,
// whether it is loaded, the frame shown and the count, and the settings read from it (the
// period and the overlay). The frames themselves are read from the file (ArchiveFrameSource).
#pragma once

#include <cstdint>
#include <string>

namespace glimwell {

struct PlaybackState {
    std::wstring recordingPath;
    std::int32_t currentFrame = 0;
    std::int32_t frameCount = 0;  // the frames counted so far, final once the count is
    bool loaded = false;
    std::int32_t framePeriod = 0;  // milliseconds
    std::int32_t overlayX = 0;
    std::int32_t overlayY = 0;
    std::wstring overlayText;
};

}  // namespace glimwell
