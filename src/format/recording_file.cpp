// Builds the INI entry of a recording the way the system's profile writer lays out a new file,
// but always in code page 936.
#include "format/recording_file.h"

#include <string>

#include "platform/text_codec.h"

namespace glimwell {

namespace {

void Line(std::string& out, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    out.append(a).append(b).append(c).append("\r\n");
}

}  // namespace

int FramePeriodMs(int frameRate) { return 1000 / (frameRate < 1 ? 1 : frameRate); }

Bytes BuildRecordingConfig(int periodMs, std::wstring_view x, std::wstring_view y, std::wstring_view content,
                           std::span<const SoundTrack> tracks, std::optional<RecordedScreen> screen) {
    std::string text;
    Line(text, "[", kVideoSection, "]");
    Line(text, kPeriodKey, "=", std::to_string(periodMs));
    if (screen) {
        Line(text, kScreenWidthKey, "=", std::to_string(screen->width));
        Line(text, kScreenHeightKey, "=", std::to_string(screen->height));
    }
    Line(text, "[", kCustomSection, "]");
    Line(text, kOverlayXKey, "=", WideToGbk(x));
    Line(text, kOverlayYKey, "=", WideToGbk(y));
    Line(text, kContentKey, "=", WideToGbk(content));
    text += BuildSoundTracksConfig(tracks);
    return Bytes(text.begin(), text.end());
}

}  // namespace glimwell
