// Reading the settings entry with IniReader.
#include "format/playback_settings.h"

#include <algorithm>
#include <optional>

#include "format/ini_reader.h"
#include "format/recording_file.h"

namespace glimwell {

PlaybackSettings DefaultPlaybackSettings(std::int32_t screenWidth, std::int32_t screenHeight) noexcept {
    const auto beyond = [](std::int32_t size) {
        // Computed in 64 bits and held to INT32_MAX, so a width near the top of the range cannot
        // overflow; a 1920-pixel screen gives 1930.
        return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{size} + 10, INT32_MAX));
    };
    PlaybackSettings settings;
    settings.overlayX = beyond(screenWidth);
    settings.overlayY = beyond(screenHeight);
    return settings;
}

namespace {
// A missing period key falls back to the text "0", so a recording without a period reads as period
// 0.
std::int32_t FramePeriodOf(const IniReader& ini) { return ParseIniNumber(ini.ValueOr(kVideoSection, kPeriodKey, "0")); }
}  // namespace

std::int32_t ReadFramePeriod(std::string_view iniBytes) { return FramePeriodOf(IniReader(iniBytes)); }

std::optional<RecordedScreen> ReadRecordedScreen(std::string_view iniBytes) {
    const IniReader ini(iniBytes);
    const std::optional<std::string> width = ini.Value(kVideoSection, kScreenWidthKey);
    const std::optional<std::string> height = ini.Value(kVideoSection, kScreenHeightKey);
    // Both keys must be present; one without the other gives no size.
    if (!width || !height) return std::nullopt;
    const RecordedScreen screen{ParseIniNumber(*width), ParseIniNumber(*height)};
    if (screen.width <= 0 || screen.height <= 0) return std::nullopt;
    return screen;
}

PictureSize DrawingPictureSize(const std::optional<RecordedScreen>& recorded, PictureSize otherwise,
                               std::uint64_t maxPixels) {
    // Refuses empty or negative sizes itself, whatever the caller passes in recorded.
    if (!recorded || recorded->width <= 0 || recorded->height <= 0) return otherwise;
    // Multiplied in 64 bits, so sides up to INT32_MAX cannot wrap the product before it is
    // compared with maxPixels.
    if (static_cast<std::uint64_t>(recorded->width) * static_cast<std::uint64_t>(recorded->height) > maxPixels)
        return otherwise;
    return {recorded->width, recorded->height};
}

PlaybackSettings ReadPlaybackSettings(std::string_view iniBytes, std::int32_t screenWidth, std::int32_t screenHeight) {
    const IniReader ini(iniBytes);
    PlaybackSettings settings = DefaultPlaybackSettings(screenWidth, screenHeight);
    settings.framePeriod = FramePeriodOf(ini);
    // A key present in the custom section is parsed; an absent one keeps the fallback, so the
    // overlay stays just beyond the screen unless the settings place it.
    const auto number = [&](std::string_view key, std::int32_t fallback) {
        const std::optional<std::string> value = ini.Value(kCustomSection, key);
        return value ? ParseIniNumber(*value) : fallback;
    };
    settings.overlayX = number(kOverlayXKey, settings.overlayX);
    settings.overlayY = number(kOverlayYKey, settings.overlayY);
    // A missing content key gives empty text.
    settings.overlayText = ini.ValueOr(kCustomSection, kContentKey, "");
    return settings;
}

}  // namespace glimwell
