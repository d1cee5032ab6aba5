// PlaybackConverter: libsonic's stretch, then cubic resampling and the spread over the channels.
#include "sound/playback_converter.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimwell {

namespace {

constexpr std::uint32_t kInputRate = 48000;

// Catmull-Rom through four neighbouring samples, at `t` (0..1) between the middle two: smooth
// enough that a device at 44.1 kHz adds no audible roughness, at a few multiplications a sample.
float Cubic(float x0, float x1, float x2, float x3, float t) {
    const float a = -0.5f * x0 + 1.5f * x1 - 1.5f * x2 + 0.5f * x3;
    const float b = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
    const float c = -0.5f * x0 + 0.5f * x2;
    return ((a * t + b) * t + c) * t + x1;
}

}  // namespace

PlaybackConverter::PlaybackConverter(int inputChannels, std::uint32_t outputRate, int outputChannels)
    : inputChannels_(std::clamp(inputChannels, 1, 2)),
      outputRate_(outputRate ? outputRate : kInputRate),
      outputChannels_(std::max(outputChannels, 1)) {
    Reset(1);
}

PlaybackConverter::~PlaybackConverter() {
    if (stretch_) sonicDestroyStream(stretch_);
}

void PlaybackConverter::Reset(double speed) {
    if (stretch_) sonicDestroyStream(stretch_);
    stretch_ = nullptr;
    // Within a thousandth of 1x the stretch would only add its delay.
    if (std::abs(speed - 1.0) > 1e-3) {
        stretch_ = sonicCreateStream(static_cast<int>(kInputRate), inputChannels_);
        if (stretch_) sonicSetSpeed(stretch_, static_cast<float>(speed));
    }
    // The resampler starts on one frame of silence, so the first output frame is the first input
    // frame exactly.
    history_.assign(static_cast<std::size_t>(inputChannels_), 0.0f);
    historyFrames_ = 1;
    dropped_ = 0;
    produced_ = 0;
}

void PlaybackConverter::Push(const float* input, std::size_t frames, std::vector<float>& out) {
    if (frames == 0) return;
    if (!stretch_) {
        Resample(input, frames, out);
        return;
    }
    sonicWriteFloatToStream(stretch_, const_cast<float*>(input), static_cast<int>(frames));
    const int available = sonicSamplesAvailable(stretch_);
    if (available <= 0) return;
    stretched_.resize(static_cast<std::size_t>(available) * inputChannels_);
    const int read = sonicReadFloatFromStream(stretch_, stretched_.data(), available);
    if (read > 0) Resample(stretched_.data(), static_cast<std::size_t>(read), out);
}

void PlaybackConverter::Flush(std::vector<float>& out) {
    if (stretch_) {
        sonicFlushStream(stretch_);
        const int available = sonicSamplesAvailable(stretch_);
        if (available > 0) {
            stretched_.resize(static_cast<std::size_t>(available) * inputChannels_);
            const int read = sonicReadFloatFromStream(stretch_, stretched_.data(), available);
            if (read > 0) Resample(stretched_.data(), static_cast<std::size_t>(read), out);
        }
    }
    // The resampler looks two frames ahead: silence lets the last input frames out.
    const std::vector<float> silence(2 * static_cast<std::size_t>(inputChannels_), 0.0f);
    if (outputRate_ != kInputRate) Resample(silence.data(), 2, out);
}

// Each output frame is interpolated from the two input frames around it and one on either side.
void PlaybackConverter::Resample(const float* input, std::size_t frames, std::vector<float>& out) {
    const auto channels = static_cast<std::size_t>(inputChannels_);
    if (outputRate_ == kInputRate) {
        for (std::size_t i = 0; i < frames; ++i) Spread(input + i * channels, out);
        return;
    }
    history_.insert(history_.end(), input, input + frames * channels);
    historyFrames_ += static_cast<std::int64_t>(frames);
    const std::int64_t end = dropped_ + historyFrames_;  // input frames received, with the silence
    const auto at = [&](std::int64_t frame, std::size_t channel) {
        const std::int64_t local = std::clamp<std::int64_t>(frame - dropped_, 0, historyFrames_ - 1);
        return history_[static_cast<std::size_t>(local) * channels + channel];
    };
    float frame[2];
    while (true) {
        const std::int64_t scaled = produced_ * kInputRate;
        const std::int64_t i = 1 + scaled / outputRate_;
        if (i + 2 >= end) break;
        const auto t = static_cast<float>(static_cast<double>(scaled % outputRate_) / outputRate_);
        for (std::size_t c = 0; c < channels; ++c) frame[c] = Cubic(at(i - 1, c), at(i, c), at(i + 1, c), at(i + 2, c), t);
        Spread(frame, out);
        ++produced_;
    }
    // Keep the frame before the next output's position onwards.
    const std::int64_t next = 1 + produced_ * kInputRate / outputRate_;
    const std::int64_t drop = std::clamp<std::int64_t>(next - 1 - dropped_, 0, historyFrames_);
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop * static_cast<std::int64_t>(channels)));
    historyFrames_ -= drop;
    dropped_ += drop;
}

// A mono mix plays in the device's first two channels (or its only one); a stereo mix goes to
// the front left and right, or is averaged for a mono device. Further channels stay silent.
void PlaybackConverter::Spread(const float* frame, std::vector<float>& out) const {
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(outputChannels_), 0.0f);
    float* o = out.data() + start;
    if (outputChannels_ == 1) {
        o[0] = inputChannels_ == 2 ? 0.5f * (frame[0] + frame[1]) : frame[0];
        return;
    }
    o[0] = frame[0];
    o[1] = inputChannels_ == 2 ? frame[1] : frame[0];
}

void StoreSamples(const float* samples, std::size_t count, SampleKind kind, std::uint8_t* out) {
    if (kind == SampleKind::Float32) {
        std::memcpy(out, samples, count * sizeof(float));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double v = std::clamp(static_cast<double>(samples[i]), -1.0, 1.0);
        switch (kind) {
        case SampleKind::Int16: {
            const auto x = static_cast<std::int16_t>(std::lround(v * 32767.0));
            out[2 * i] = static_cast<std::uint8_t>(x);
            out[2 * i + 1] = static_cast<std::uint8_t>(x >> 8);
            break;
        }
        case SampleKind::Int24: {
            const auto x = static_cast<std::int32_t>(std::lround(v * 8388607.0));
            for (int b = 0; b < 3; ++b) out[3 * i + b] = static_cast<std::uint8_t>(x >> (8 * b));
            break;
        }
        default: {
            const auto x = static_cast<std::int32_t>(std::llround(v * 2147483647.0));
            for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(x >> (8 * b));
            break;
        }
        }
    }
}

}  // namespace glimwell
