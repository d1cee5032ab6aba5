// Conversion of device samples to the track's float samples at 48 kHz.
#include "sound/sample_converter.h"

#include <algorithm>
#include <cstring>

namespace glimwell {

// Turns packets of device frames (float, or 16-, 24- or 32-bit integers) into float samples with
// the track's channels at kTrackRate. Convert first mixes each frame down or up into mixed_, then
// copies the result when the rates match and interpolates linearly otherwise. last_ and phase_
// carry the resampler from one packet to the next, so Reset is needed before any packet that does
// not follow the previous one.
SampleConverter::SampleConverter(const DeviceFormat& format, std::uint16_t trackChannels)
    : format_(format), channels_(trackChannels) {
    // Treating a zero count as one keeps the mono average below from dividing by zero.
    if (format_.channels == 0) format_.channels = 1;
    last_.assign(channels_, 0.0f);
}

void SampleConverter::Reset() {
    haveLast_ = false;
    phase_ = 0;
}

float SampleConverter::Sample(const std::uint8_t* frame, unsigned channel) const {
    switch (format_.kind) {
    case SampleKind::Float32: {
        float v;
        std::memcpy(&v, frame + channel * 4, 4);
        return std::clamp(v, -1.0f, 1.0f);
    }
    case SampleKind::Int16: {
        std::int16_t v;
        std::memcpy(&v, frame + channel * 2, 2);
        return v / 32768.0f;
    }
    case SampleKind::Int24: {
        const std::uint8_t* p = frame + channel * 3;
        // The three bytes fill the top of a 32-bit integer, so one scale serves 24 and 32 bits:
        // 0x7FFFFF becomes 0x7FFFFF00, just under 1.0.
        const std::int32_t v = static_cast<std::int32_t>(std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 |
                                                         std::uint32_t{p[2]} << 24);
        return static_cast<float>(v / 2147483648.0);
    }
    case SampleKind::Int32: {
        std::int32_t v;
        std::memcpy(&v, frame + channel * 4, 4);
        return static_cast<float>(v / 2147483648.0);
    }
    }
    return 0.0f;
}

void SampleConverter::Convert(const std::uint8_t* data, std::size_t frames, std::vector<float>& out) {
    // Mix each device frame to the track's channels.
    mixed_.resize(frames * channels_);
    const unsigned in = format_.channels;
    for (std::size_t f = 0; f < frames; ++f) {
        float* dst = &mixed_[f * channels_];
        // A null data pointer stands for a silent packet of `frames` frames, which still goes
        // through the rate conversion below.
        if (!data) {
            std::fill(dst, dst + channels_, 0.0f);
            continue;
        }
        const std::uint8_t* frame = data + f * format_.blockAlign;
        if (channels_ == 1) {
            float sum = 0;
            for (unsigned c = 0; c < in; ++c) sum += Sample(frame, c);
            dst[0] = sum / static_cast<float>(in);
        } else if (in == 1) {
            dst[0] = dst[1] = Sample(frame, 0);
        } else {
            dst[0] = Sample(frame, 0);
            dst[1] = Sample(frame, 1);
        }
    }
    if (format_.rate == kTrackRate) {
        out.insert(out.end(), mixed_.begin(), mixed_.end());
        if (frames) std::copy(mixed_.end() - channels_, mixed_.end(), last_.begin());
        haveLast_ = frames > 0;
        return;
    }
    // Step is input frames per output frame: a 44100 Hz device gives 0.91875, so about 1.088
    // output frames per input frame.
    const double step = static_cast<double>(format_.rate) / kTrackRate;
    if (!haveLast_ && frames) {
        // Nothing before this packet: its first output is its first frame.
        std::copy(mixed_.begin(), mixed_.begin() + channels_, last_.begin());
        // With last_ copied from the first frame, a phase of 1 puts the first output exactly on
        // frame 0.
        phase_ = 1;
        haveLast_ = true;
    }
    // Output positions run over [-1, frames - 1), where -1 is the previous packet's last frame;
    // phase_ is the next one's position plus 1.
    while (phase_ < static_cast<double>(frames)) {
        const double p = phase_ - 1.0;
        // A position in [-1, 0) interpolates between the previous packet's last frame in last_ and
        // this packet's frame 0.
        const std::ptrdiff_t i = p < 0 ? -1 : static_cast<std::ptrdiff_t>(p);
        const float t = static_cast<float>(p - static_cast<double>(i));
        for (unsigned c = 0; c < channels_; ++c) {
            const float a = i < 0 ? last_[c] : mixed_[static_cast<std::size_t>(i) * channels_ + c];
            const float b = mixed_[static_cast<std::size_t>(i + 1) * channels_ + c];
            out.push_back(a + (b - a) * t);
        }
        phase_ += step;
    }
    // Rebases the phase on the next packet. For example, with 480 frames and phase_ left at 480.5,
    // the next packet starts at 0.5, which is position -0.5, halfway between last_ and its first
    // frame.
    phase_ -= static_cast<double>(frames);
    if (frames) std::copy(mixed_.end() - channels_, mixed_.end(), last_.begin());
}

}  // namespace glimwell
