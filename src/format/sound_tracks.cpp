// The sound tracks' entry names and their sections in the settings entry.
#include "format/sound_tracks.h"

#include <charconv>

#include "format/ini_reader.h"

namespace glimwell {

namespace {

constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 192000;
// This bounds a track's start. At 48,000 samples per second the start may be at most 86,400 ×
// 48,000 = 4,147,200,000 samples.
constexpr std::int64_t kSecondsPerDay = 24 * 3600;

// The section name is the prefix followed by the decimal number, so track 1 gets prefix + "1".
std::string SectionName(int number) { return std::string(kSoundSectionPrefix) + std::to_string(number); }

std::string_view SourceValue(SoundSource source) {
    return source == SoundSource::Microphone ? kMicrophoneValue : kSystemSoundValue;
}

// Plain decimal digits only: a value with a sign, spaces inside or other characters is refused.
std::optional<std::int64_t> Digits(std::string_view text) {
    std::int64_t value = 0;
    // At most 18 digits keeps every value below 10^18, inside int64. The start bound's product
    // stays far smaller.
    if (text.empty() || text.size() > 18) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus and skips no spaces, and end must reach the text's end,
    // so "12 " and "-5" are both refused.
    if (error != std::errc() || end != text.data() + text.size() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    return value;
}

}  // namespace

const wchar_t* SoundEntryFile(SoundSource source) {
    return source == SoundSource::Microphone ? kMicrophoneEntryFile : kSystemSoundEntryFile;
}

std::string_view SoundEntryName(SoundSource source) {
    return source == SoundSource::Microphone ? kMicrophoneEntryName : kSystemSoundEntryName;
}

std::string BuildSoundTracksConfig(std::span<const SoundTrack> tracks) {
    std::string text;
    int number = 0;
    // The key and value lines come out in this fixed order, and the format is always Opus whatever
    // the track holds.
    for (const SoundTrack& track : tracks) {
        const auto line = [&](std::string_view key, std::string_view value) {
            text.append(key).append("=").append(value).append("\r\n");
        };
        text.append("[").append(SectionName(++number)).append("]\r\n");
        line(kSoundSourceKey, SourceValue(track.source));
        line(kSoundFormatKey, kOpusFormatValue);
        line(kSoundRateKey, std::to_string(track.rate));
        line(kSoundChannelsKey, std::to_string(track.channels));
        line(kSoundStartKey, std::to_string(track.start));
    }
    return text;
}

std::vector<SoundTrack> ReadSoundTracks(std::string_view iniBytes) {
    const IniReader ini(iniBytes);
    std::vector<SoundTrack> tracks;
    for (int number = 1; number <= kMaxSoundTracks; ++number) {
        const std::string section = SectionName(number);
        const std::optional<std::string> source = ini.Value(section, kSoundSourceKey);
        // A section without a source key ends the reading, even if later numbers exist. A section
        // with bad values is only skipped, and numbering goes on.
        if (!source) break;
        const std::optional<std::string> format = ini.Value(section, kSoundFormatKey);
        const auto number_of = [&](std::string_view key) {
            const std::optional<std::string> value = ini.Value(section, key);
            return value ? Digits(*value) : std::nullopt;
        };
        const std::optional<std::int64_t> rate = number_of(kSoundRateKey);
        const std::optional<std::int64_t> channels = number_of(kSoundChannelsKey);
        const std::optional<std::int64_t> start = number_of(kSoundStartKey);

        SoundTrack track;
        if (*source == kMicrophoneValue)
            track.source = SoundSource::Microphone;
        else if (*source == kSystemSoundValue)
            track.source = SoundSource::System;
        else
            continue;
        if (!format || *format != kOpusFormatValue || !rate || *rate < kMinRate || *rate > kMaxRate || !channels ||
            (*channels != 1 && *channels != 2) || !start || *start > kSecondsPerDay * *rate)
            continue;
        // When two valid sections name one source, the first one is kept.
        bool seen = false;
        for (const SoundTrack& earlier : tracks) seen = seen || earlier.source == track.source;
        if (seen) continue;
        // These narrowing casts are within range because of the checks above.
        track.rate = static_cast<std::uint32_t>(*rate);
        track.channels = static_cast<std::uint16_t>(*channels);
        track.start = *start;
        tracks.push_back(track);
    }
    return tracks;
}

}  // namespace glimwell
