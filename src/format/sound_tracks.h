// The sound tracks of a recording: which sources there are, the entry that holds each track
// and the description of each in the settings entry, written and read only here.
//
// Each track is its own entry, an Ogg Opus stream (format/ogg_opus.h), named after its source.
// The settings entry gets one section per track, "声音1", "声音2", ..., after the sections
// that every recording has, so that a reader that knows only those opens the file as before:
//   来源 (source)      麦克风 (the microphone) or 电脑声音 (what the computer plays)
//   格式 (format)      Opus
//   采样率 (rate)      samples per second of the track's positions, 48000
//   声道 (channels)    1 or 2
//   起点 (start)       the recorded time of the track's first sample, in samples at that rate
// Track sample n then belongs to recorded time (起点 + n) / 采样率, the same clock as frame k
// at k periods.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glimwell {

enum class SoundSource { Microphone, System };
inline constexpr SoundSource kSoundSources[] = {SoundSource::Microphone, SoundSource::System};

// Entry names, as files in the recording's folder and as stored in the archive.
inline constexpr wchar_t kMicrophoneEntryFile[] = L"Microphone.opus";
inline constexpr wchar_t kSystemSoundEntryFile[] = L"SystemSound.opus";
inline constexpr std::string_view kMicrophoneEntryName = "Microphone.opus";
inline constexpr std::string_view kSystemSoundEntryName = "SystemSound.opus";

const wchar_t* SoundEntryFile(SoundSource source);
std::string_view SoundEntryName(SoundSource source);

// Section and key names and values, as GBK bytes.
inline constexpr std::string_view kSoundSectionPrefix = "\xC9\xF9\xD2\xF4";          // 声音
inline constexpr std::string_view kSoundSourceKey = "\xC0\xB4\xD4\xB4";              // 来源
inline constexpr std::string_view kSoundFormatKey = "\xB8\xF1\xCA\xBD";              // 格式
inline constexpr std::string_view kSoundRateKey = "\xB2\xC9\xD1\xF9\xC2\xCA";        // 采样率
inline constexpr std::string_view kSoundChannelsKey = "\xC9\xF9\xB5\xC0";            // 声道
inline constexpr std::string_view kSoundStartKey = "\xC6\xF0\xB5\xE3";               // 起点
inline constexpr std::string_view kMicrophoneValue = "\xC2\xF3\xBF\xCB\xB7\xE7";     // 麦克风
inline constexpr std::string_view kSystemSoundValue = "\xB5\xE7\xC4\xD4\xC9\xF9\xD2\xF4";  // 电脑声音
inline constexpr std::string_view kOpusFormatValue = "Opus";

// A reader looks at no more sections than this.
inline constexpr int kMaxSoundTracks = 8;

struct SoundTrack {
    SoundSource source = SoundSource::Microphone;
    std::uint32_t rate = 48000;
    std::uint16_t channels = 1;
    std::int64_t start = 0;  // samples at `rate`

    bool operator==(const SoundTrack&) const = default;
};

// The sections for `tracks`, numbered from 1, with CR LF line ends, to follow the rest of the
// settings entry.
std::string BuildSoundTracksConfig(std::span<const SoundTrack> tracks);

// The tracks that the settings entry describes, in section order. A section that is missing a
// key, names an unknown source or format, a rate outside 8000..192000, channels other than 1
// or 2, a start below 0 or beyond a day, or a source that an earlier section already has, is
// left out; numbering stops at the first missing section.
std::vector<SoundTrack> ReadSoundTracks(std::string_view iniBytes);

}  // namespace glimwell
