// The entries of a recording archive (.vx) and the bytes of its INI entry. Entry names and INI
// section and key names are stored as GBK bytes, whatever the system's code page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/sound_tracks.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// Entry names as files in the folder that is packed (the packer stores them as GBK bytes).
inline constexpr wchar_t kFramesEntryFile[] = L"录制文件Temp";
inline constexpr wchar_t kConfigEntryFile[] = L"Config";
inline constexpr wchar_t kMusicEntryFile[] = L"Music";

// The same names as stored in the archive.
inline constexpr std::string_view kFramesEntryName = "\xC2\xBC\xD6\xC6\xCE\xC4\xBC\xFE" "Temp";
inline constexpr std::string_view kConfigEntryName = "Config";
inline constexpr std::string_view kMusicEntryName = "Music";

// Section and key names of the INI entry, as GBK bytes.
inline constexpr std::string_view kVideoSection = "\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3";   // 视频设置
inline constexpr std::string_view kPeriodKey = "\xD6\xDC\xC6\xDA";                       // 周期
// The recorded screen's size in pixels, for readers that size a picture by it (export); older
// recordings lack them, and readers that do not know them pass them by.
inline constexpr std::string_view kScreenWidthKey = "\xC6\xC1\xC4\xBB\xBF\xED";   // 屏幕宽
inline constexpr std::string_view kScreenHeightKey = "\xC6\xC1\xC4\xBB\xB8\xDF";  // 屏幕高
inline constexpr std::string_view kCustomSection = "\xD7\xD4\xC9\xE8\xD0\xC5\xCF\xA2";  // 自设信息
inline constexpr std::string_view kOverlayXKey = "X";
inline constexpr std::string_view kOverlayYKey = "Y";
inline constexpr std::string_view kContentKey = "\xC4\xDA\xC8\xDD";  // 内容

// Milliseconds between frames: the integer part of 1000 / frame rate. The settings panel keeps
// the rate within 1..25; a rate below 1 counts as 1 so that no division by zero can happen.
int FramePeriodMs(int frameRate);

struct RecordedScreen {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The INI entry: section 视频设置 with 周期 (and 屏幕宽 and 屏幕高 when `screen` is given), section
// 自设信息 with X, Y and 内容, one line each with CR LF, values unchanged (an empty value keeps
// its key line); then a section for each sound track (format/sound_tracks.h), so a recording
// without sound or screen keeps the six lines.
Bytes BuildRecordingConfig(int periodMs, std::wstring_view x, std::wstring_view y, std::wstring_view content,
                           std::span<const SoundTrack> tracks = {}, std::optional<RecordedScreen> screen = std::nullopt);

}  // namespace glimwell
