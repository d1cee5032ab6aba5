// OpusTrackEncoder: the samples the clock placed, encoded as 20 ms Opus packets at 48 kHz and
// laid into Ogg pages. Speech stays clear at 32 kbit/s per channel (mono 0.24 MB, stereo 0.48 MB
// a minute).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/ogg_opus.h"
#include "sound/track_clock.h"

struct OpusEncoder;

namespace glimwell {

inline constexpr int kOpusBitsPerChannel = 32000;
inline constexpr int kOpusFrameSamples = 960;  // 20 ms
// Encoder effort (0..10): 5 keeps a track well under a hundredth of a core.
inline constexpr int kOpusComplexity = 5;

class OpusTrackEncoder final : public TrackSink {
public:
    // Nothing, and libopus's reason in `error`, when the encoder cannot be made.
    static std::unique_ptr<OpusTrackEncoder> Create(std::uint16_t channels, std::uint32_t serial, std::string& error);
    ~OpusTrackEncoder() override;
    OpusTrackEncoder(const OpusTrackEncoder&) = delete;
    OpusTrackEncoder& operator=(const OpusTrackEncoder&) = delete;

    void Silence(std::int64_t frames) override;
    void Samples(std::span<const float> interleaved) override;
    // Encodes what is left and ends the stream with `frames` frames of sound.
    void Finish(std::int64_t frames);
    // The bytes of the pages completed so far.
    Bytes TakePages() { return writer_.TakePages(); }

    std::uint16_t Channels() const { return channels_; }
    std::int64_t FramesIn() const { return framesIn_; }

private:
    OpusTrackEncoder(OpusEncoder* encoder, std::uint16_t channels, std::uint16_t preSkip, std::uint32_t serial);
    void Push(const float* samples, std::size_t frames);  // null: silence
    void EncodeFrame();

    OpusEncoder* encoder_;
    std::uint16_t channels_;
    std::uint16_t preSkip_;
    OggOpusWriter writer_;
    std::vector<float> frame_;  // samples of the 20 ms frame being filled
    std::size_t filled_ = 0;    // frames in frame_
    std::int64_t framesIn_ = 0;
    std::vector<std::uint8_t> packet_;
};

}  // namespace glimwell
