// H.264 through OpenH264, set up for screen recordings: constant quality that keeps text sharp,
// an IDR picture every two seconds, no B-frames (OpenH264 makes none), CABAC (Main profile), and
// the colour description written into the stream. Takes I420 planes of an even size and
// hands back each access unit in Annex-B form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "export/i420_picture.h"
#include "export/mp4_muxer.h"
#include "platform/byte_buffer.h"

class ISVCEncoder;

namespace glimwell {

// H.264's largest frame (level 5.2): 36864 macroblocks of 16 x 16, and neither side more than
// 543 macroblocks (8688 pixels). Empty when `width` x `height` fits, else why not, for the user.
std::wstring H264SizeRefusal(std::int32_t width, std::int32_t height);

// Quantizer of every picture: 22 of 51 keeps small text crisp on screen recordings.
inline constexpr int kH264Quantizer = 22;
// An IDR picture every two seconds: editors and players cut and seek there, and a stream joined
// late starts within two seconds. On office recordings the IDR pictures are most of the file (a
// whole screen of small text costs about 400 KB as an IDR picture at 1080p, nearly nothing as a
// P picture while a few lines change); that is the price of the two seconds.
inline constexpr std::int32_t kH264KeyFrameMs = 2000;

class H264Encoder {
public:
    H264Encoder();
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // `width` and `height` even; the colour is what the planes hold.
    bool Open(std::int32_t width, std::int32_t height, std::int32_t periodMs, const VideoColour& colour);
    // Encodes one picture (of the size given to Open) shown at `timeMs`. `skipped` when the encoder
    // dropped it and gave nothing.
    bool Encode(const I420Picture& picture, std::int64_t timeMs, Bytes& accessUnit, bool& keyFrame, bool& skipped);

    std::wstring Reason() const { return reason_; }

private:
    ISVCEncoder* encoder_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::wstring reason_;
};

}  // namespace glimwell
