// H.264 through OpenH264, set up for screen recordings: constant quality that keeps text sharp,
// IDR pictures where the caller asks for them (KeyPictures), no B-frames (OpenH264 makes none),
// CABAC (Main profile), and the colour description written into the stream. Takes I420 planes
// of an even size and hands back each access unit in Annex-B form.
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

// Quantizer of every picture: 20 of 51 keeps small text crisp on screen recordings and codes
// them at least as close to the source as x264's usual setting (veryfast, crf 23) does.
inline constexpr int kH264Quantizer = 20;

class H264Encoder {
public:
    H264Encoder();
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // `width` and `height` even; the colour is what the planes hold.
    bool Open(std::int32_t width, std::int32_t height, std::int32_t periodMs, const VideoColour& colour);
    // Encodes one picture (of the size given to Open) shown at `timeMs`, as an IDR picture when
    // `forceKey`. `skipped` when the encoder dropped it and gave nothing.
    bool Encode(const I420Picture& picture, std::int64_t timeMs, bool forceKey, Bytes& accessUnit, bool& keyFrame,
                bool& skipped);

    std::wstring Reason() const { return reason_; }

private:
    ISVCEncoder* encoder_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::wstring reason_;
};

}  // namespace glimwell
