// H.264 through OpenH264, set up for screen recordings: a fixed quantizer per picture that the
// caller chooses, IDR pictures where the caller asks for them (KeyPictures), no B-frames
// (OpenH264 makes none), CABAC (Main profile), and the colour description written into the
// stream. Takes I420 planes of an even size and hands back each access unit in Annex-B form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "export/i420_picture.h"
#include "export/mp4_muxer.h"
#include "platform/byte_buffer.h"

class ISVCEncoder;
struct TagEncParamExt;

namespace glimwell {

// H.264's largest frame (level 5.2): 36864 macroblocks of 16 x 16, and neither side more than
// 543 macroblocks (8688 pixels). Empty when `width` x `height` fits, else why not, for the user.
std::wstring H264SizeRefusal(std::int32_t width, std::int32_t height);

// Quantizers (of 51). What stays on screen gets the fine one: key pictures, whose blocks most of
// the screen shows until the next key picture, and a picture coded again once the screen has held
// still for a moment (only the blocks coded coarsely before cost anything then). What changes
// from picture to picture (a video, a scroll in progress, typing) gets the coarse one: a picture
// that is soon replaced need not be as close, and those pictures are most of a busy recording's
// size. Small text stays crisp at 18; at 27 it is a little soft until the screen holds still.
inline constexpr int kH264FineQuantizer = 18;
inline constexpr int kH264CoarseQuantizer = 27;

class H264Encoder {
public:
    H264Encoder();
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    // `width` and `height` even; the colour is what the planes hold.
    bool Open(std::int32_t width, std::int32_t height, std::int32_t periodMs, const VideoColour& colour);
    // Encodes one picture (of the size given to Open) shown at `timeMs` with `quantizer`, as an
    // IDR picture when `forceKey`. `skipped` when the encoder dropped it and gave nothing.
    bool Encode(const I420Picture& picture, std::int64_t timeMs, int quantizer, bool forceKey, Bytes& accessUnit,
                bool& keyFrame, bool& skipped);

    std::wstring Reason() const { return reason_; }

private:
    ISVCEncoder* encoder_ = nullptr;
    std::unique_ptr<TagEncParamExt> param_;  // as given to the encoder; changed for each new quantizer
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::wstring reason_;
};

}  // namespace glimwell
