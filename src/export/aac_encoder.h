// AAC-LC at 48 kHz through FFmpeg's native AAC encoder, for the MP4 export's sound track:
// 128 kbps for two channels, 96 kbps for one. Takes interleaved float samples in any amounts and
// hands back packets of 1024 samples each; the first packets carry the encoder's priming, which
// the MP4's edit list removes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/byte_buffer.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace glimwell {

inline constexpr std::uint32_t kAacSampleRate = 48000;
inline constexpr std::uint32_t kAacPacketSamples = 1024;

// The rate for `channels`: clear speech and music at about the size of the pictures' stream.
std::uint32_t AacBitRate(int channels);

class AacEncoder {
public:
    // Each packet as it leaves the encoder; false stops the encoding.
    using PacketSink = std::function<bool(ByteView packet)>;

    AacEncoder() = default;
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    bool Open(int channels);
    // `samples` interleaved, a multiple of the channel count.
    bool Encode(std::span<const float> samples, const PacketSink& sink);
    // The last partial packet (padded with silence) and what the encoder still holds.
    bool Finish(const PacketSink& sink);

    // The decoder's configuration for `esds`.
    Bytes AudioSpecificConfig() const;
    // Samples of priming before the first input sample.
    std::uint32_t PrimingSamples() const;
    std::uint32_t BitRate() const;
    std::wstring Reason() const { return reason_; }

private:
    bool SendFrame(bool flush, const PacketSink& sink);
    bool Fail(const wchar_t* what, int error);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int channels_ = 0;
    int filled_ = 0;  // samples per channel in frame_
    std::int64_t nextPts_ = 0;
    std::wstring reason_;
};

}  // namespace glimwell
