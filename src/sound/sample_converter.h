// SampleConverter: a capture device's packets, in whatever mix format the device runs, turned
// into the track's samples: 32-bit float, one or two channels interleaved, 48 kHz. Channels are
// mixed down (the mean of the device's channels) or copied up; other rates are resampled by
// linear interpolation, which keeps speech clear and costs little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_buffer.h"

namespace glimwell {

enum class SampleKind { Float32, Int16, Int24, Int32 };

struct DeviceFormat {
    std::uint32_t rate = 48000;
    std::uint16_t channels = 2;
    SampleKind kind = SampleKind::Float32;
    // Bytes of one frame (all channels of one instant); for 24 bits in 32-bit containers, 4 per
    // channel.
    std::uint16_t blockAlign = 8;
};

inline constexpr std::uint32_t kTrackRate = 48000;

class SampleConverter {
public:
    SampleConverter(const DeviceFormat& format, std::uint16_t trackChannels);

    // Appends the converted samples of `frames` device frames to `out`; null data stands for
    // silence (a device's silent packet).
    void Convert(const std::uint8_t* data, std::size_t frames, std::vector<float>& out);
    // Forgets the interpolation state: the next packet does not continue the last one.
    void Reset();

    const DeviceFormat& Format() const { return format_; }

private:
    float Sample(const std::uint8_t* frame, unsigned channel) const;

    DeviceFormat format_;
    std::uint16_t channels_;
    std::vector<float> mixed_;  // device frames mixed to the track's channels
    std::vector<float> last_;   // the last input frame, for interpolation across packets
    double phase_ = 0;          // position of the next output frame, in input frames after last_
    bool haveLast_ = false;
};

}  // namespace glimwell
