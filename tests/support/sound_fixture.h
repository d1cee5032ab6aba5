// Recordings with sound for tests: Opus tracks made by the recorder's own encoder from tone
// bursts at chosen instants, old recordings' Music WAVs, and archives that hold them beside a
// frames entry and the settings that describe them.
#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "format/recording_archive.h"
#include "format/recording_file.h"
#include "format/sound_tracks.h"
#include "format/wave_file.h"
#include "platform/byte_io.h"
#include "platform/byte_source.h"
#include "sound/opus_track_encoder.h"
#include "support/zip_builder.h"

namespace glimwell::testing {

struct ToneBurst {
    double at = 0;        // seconds into the track
    double length = 0.2;  // seconds
    double frequency = 1000;
    float level = 0.5f;
    int channel = -1;     // only this channel of a stereo track; -1 for all
};

// `seconds` of a track at 48 kHz: silence with the bursts in it, interleaved.
inline std::vector<float> ToneSamples(double seconds, int channels, const std::vector<ToneBurst>& bursts) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * 48000));
    std::vector<float> samples(frames * static_cast<std::size_t>(channels), 0.0f);
    for (const ToneBurst& b : bursts) {
        const auto from = static_cast<std::size_t>(std::llround(b.at * 48000));
        const auto to = std::min(frames, static_cast<std::size_t>(std::llround((b.at + b.length) * 48000)));
        for (std::size_t i = from; i < to; ++i) {
            const auto v = static_cast<float>(b.level * std::sin(2 * std::numbers::pi * b.frequency * (i - from) / 48000.0));
            for (int c = 0; c < channels; ++c)
                if (b.channel < 0 || b.channel == c) samples[i * channels + c] += v;
        }
    }
    return samples;
}

// The Ogg Opus bytes of `samples` (interleaved, 48 kHz), encoded as the recorder encodes a track.
inline Bytes EncodeOpusTrack(const std::vector<float>& samples, int channels) {
    std::string error;
    auto encoder = OpusTrackEncoder::Create(static_cast<std::uint16_t>(channels), 7, error);
    if (!encoder) return {};
    for (std::size_t at = 0; at < samples.size(); at += 4800 * channels) {
        const std::size_t n = std::min<std::size_t>(4800 * channels, samples.size() - at);
        encoder->Samples(std::span<const float>(samples.data() + at, n));
    }
    encoder->Finish(static_cast<std::int64_t>(samples.size() / channels));
    return encoder->TakePages();
}

// A WAV entry: the canonical header and the samples as stored (8-bit unsigned or 16-bit signed,
// little-endian).
inline Bytes BuildWave(const WaveFormat& format, const std::vector<int>& samples) {
    Bytes data;
    ByteWriter w(data);
    for (int v : samples) {
        if (format.bitsPerSample == 8) w.U8(static_cast<std::uint8_t>(v));
        else w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    Bytes out = BuildWaveHeader(format, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

struct SoundEntry {
    SoundTrack track;  // its section in the settings
    Bytes bytes;       // the entry's bytes; an empty entry is left out (a track described only)
};

// An archive with `frames` as its frames entry, the settings for `periodMs` and the tracks, the
// tracks' entries and, when given, a Music entry.
inline Bytes BuildSoundRecording(const std::vector<SoundEntry>& sound, const Bytes& music = {},
                                 const Bytes& frames = Bytes(16, 0), int periodMs = 40) {
    std::vector<SoundTrack> tracks;
    for (const SoundEntry& e : sound) tracks.push_back(e.track);
    std::vector<TestZipEntry> entries;
    entries.emplace_back(std::string(kFramesEntryName), frames);
    entries.emplace_back(std::string(kConfigEntryName), BuildRecordingConfig(periodMs, L"0", L"0", L"", tracks));
    for (const SoundEntry& e : sound)
        if (!e.bytes.empty()) entries.emplace_back(std::string(SoundEntryName(e.track.source)), e.bytes, false);
    if (!music.empty()) entries.emplace_back(std::string(kMusicEntryName), music);
    return BuildZip(entries);
}

// Opens an archive held in memory; `bytes` must outlive it.
inline std::shared_ptr<const RecordingArchive> OpenInMemory(const Bytes& bytes) {
    ArchiveStatus status;
    return RecordingArchive::Open(std::make_shared<MemoryByteSource>(ByteView(bytes)), status);
}

}  // namespace glimwell::testing
