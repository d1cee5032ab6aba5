// Opus encoding of a track, 20 ms at a time, through libopus.
#include "sound/opus_track_encoder.h"

#include <opus/opus.h>

#include <algorithm>

namespace glimwell {

namespace {
// Opus allows up to 1275 bytes per 20 ms frame.
constexpr std::size_t kMaxPacketBytes = 1500;
}

// This sets up a 48 kHz encoder whose bitrate scales with the channel count, for example stereo at
// 2 × 32000 = 64000 bit/s.
std::unique_ptr<OpusTrackEncoder> OpusTrackEncoder::Create(std::uint16_t channels, std::uint32_t serial,
                                                           std::string& error) {
    int code = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &code);
    if (!encoder || code != OPUS_OK) {
        // `code` comes from libopus, so `error` carries its own reason text.
        error = opus_strerror(code);
        return nullptr;
    }
    // These results are not checked, so a refused setting leaves libopus's default in force.
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(kOpusBitsPerChannel * channels));
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(kOpusComplexity));
    opus_int32 lookahead = 0;
    // The lookahead becomes the OpusHead pre-skip: the frames a player drops at the start.
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));
    return std::unique_ptr<OpusTrackEncoder>(
        new OpusTrackEncoder(encoder, channels, static_cast<std::uint16_t>(lookahead), serial));
}

// `frame_` holds one interleaved 20 ms frame, for example 960 × 2 = 1920 floats for stereo.
// `packet_` leaves room above Opus's 1275-byte maximum.
OpusTrackEncoder::OpusTrackEncoder(OpusEncoder* encoder, std::uint16_t channels, std::uint16_t preSkip,
                                   std::uint32_t serial)
    : encoder_(encoder), channels_(channels), preSkip_(preSkip),
      writer_(serial, OpusHead{static_cast<std::uint8_t>(channels), preSkip, 48000, 0}, opus_get_version_string()),
      frame_(static_cast<std::size_t>(kOpusFrameSamples) * channels), packet_(kMaxPacketBytes) {}

OpusTrackEncoder::~OpusTrackEncoder() { opus_encoder_destroy(encoder_); }

void OpusTrackEncoder::Push(const float* samples, std::size_t frames) {
    // Every frame offered is counted, silence included, and Finish relies on this. For example,
    // with filled_ at 900 and 100 frames coming in, 60 frames complete a packet and 40 begin the
    // next one.
    framesIn_ += static_cast<std::int64_t>(frames);
    while (frames > 0) {
        const std::size_t take = std::min<std::size_t>(frames, kOpusFrameSamples - filled_);
        float* dst = frame_.data() + filled_ * channels_;
        if (samples) {
            std::copy(samples, samples + take * channels_, dst);
            samples += take * channels_;
        } else {
            std::fill(dst, dst + take * channels_, 0.0f);
        }
        filled_ += take;
        frames -= take;
        if (filled_ == kOpusFrameSamples) EncodeFrame();
    }
}

void OpusTrackEncoder::EncodeFrame() {
    const opus_int32 size = opus_encode_float(encoder_, frame_.data(), kOpusFrameSamples, packet_.data(),
                                              static_cast<opus_int32>(packet_.size()));
    // The buffer restarts even when encoding fails.
    filled_ = 0;
    // A frame the encoder refuses leaves its time out of the track; the next page's granule
    // still places what follows.
    if (size > 0) writer_.Add(std::span<const std::uint8_t>(packet_.data(), static_cast<std::size_t>(size)));
}

void OpusTrackEncoder::Silence(std::int64_t frames) {
    if (frames > 0) Push(nullptr, static_cast<std::size_t>(frames));
}

void OpusTrackEncoder::Samples(std::span<const float> interleaved) {
    // The frame count is rounded down, so a trailing partial frame is ignored.
    Push(interleaved.data(), interleaved.size() / channels_);
}

// For example, with frames = 1000, preSkip = 312 and framesIn_ = 1000, 312 silent frames are
// pushed. That leaves 1312 % 960 = 352 frames buffered, which the next step pads with 608 more.
void OpusTrackEncoder::Finish(std::int64_t frames) {
    // The encoder holds back its lookahead: feed silence until every frame of sound is out.
    const std::int64_t needed = frames + preSkip_;
    const std::int64_t in = framesIn_;
    if (needed > in) Silence(needed - in);
    // The last partial frame is padded to 960 so it is encoded instead of staying in `frame_`.
    if (filled_ > 0) Silence(kOpusFrameSamples - static_cast<std::int64_t>(filled_));
    // A negative length is passed to the writer as zero.
    writer_.Finish(static_cast<std::uint64_t>(std::max<std::int64_t>(0, frames)));
}

}  // namespace glimwell
