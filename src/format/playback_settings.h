// The settings entry of a recording as the player and export read it: the frame period and the
// overlay text with its place, by the section and key names of format/recording_file.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/recording_file.h"

namespace glimwell {

struct PlaybackSettings {
    std::int32_t framePeriod = 0;  // milliseconds
    std::int32_t overlayX = 0;
    std::int32_t overlayY = 0;
    std::string overlayText;  // GBK bytes
};

// Period 0, overlay just beyond the screen's right and bottom edges (it does not show), no text.
PlaybackSettings DefaultPlaybackSettings(std::int32_t screenWidth, std::int32_t screenHeight) noexcept;
// The frame period alone (milliseconds, 0 when missing), for readers that draw no overlay.
std::int32_t ReadFramePeriod(std::string_view iniBytes);
// The recorded screen's size; nothing when the recording does not say (an older recording) or
// says something that is no size.
std::optional<RecordedScreen> ReadRecordedScreen(std::string_view iniBytes);
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size of the picture a recording is drawn on, one rule for the player and export: the
// recorded screen where the settings give it (`recorded`, from ReadRecordedScreen), so that
// records that never reached its lower right corner do not shrink the picture; otherwise
// `otherwise`: for export the extent the admitted records reach, for the player (which draws
// before the records are measured) the display's size. A recorded screen of more than
// `maxPixels` pixels is no picture the caller can hold and gives `otherwise` too.
PictureSize DrawingPictureSize(const std::optional<RecordedScreen>& recorded, PictureSize otherwise,
                               std::uint64_t maxPixels = UINT64_MAX);

// Missing keys take the defaults; settings text beyond kMaxSettingsBytes gives the defaults.
PlaybackSettings ReadPlaybackSettings(std::string_view iniBytes, std::int32_t screenWidth, std::int32_t screenHeight);

}  // namespace glimwell
