// The MP4 export: changed part of the picture to I420, I420 to H.264, H.264 to our MP4 muxer.
#include "export/mp4_writer.h"

#include <limits>

#include "export/h264_encoder.h"
#include "export/i420_picture.h"
#include "export/mp4_muxer.h"

namespace glimwell {

struct Mp4Writer::Codec {
    Codec(OutputFile& file, std::uint32_t frames, std::int32_t width, std::int32_t height)
        : muxer(file, frames), planes(width, height) {}
    H264Encoder encoder;
    Mp4Muxer muxer;
    I420Picture planes;
    Bytes accessUnit;
};

Mp4Writer::Mp4Writer(OutputFile& file, std::int32_t periodMs, std::size_t frameCount)
    : file_(file), periodMs_(periodMs), frameCount_(frameCount) {}

Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::Begin(std::int32_t width, std::int32_t height) {
    reason_ = H264SizeRefusal(width, height);
    if (!reason_.empty()) return false;
    if (frameCount_ > std::numeric_limits<std::uint32_t>::max()) {
        reason_ = L"录像的帧数超过了 MP4 导出的上限";
        return false;
    }
    codec_ = std::make_unique<Codec>(file_, static_cast<std::uint32_t>(frameCount_), width, height);
    const VideoColour colour;  // libyuv's conversion: BT.601 matrix, studio range
    Mp4TrackFormat format;
    format.width = codec_->planes.Width();
    format.height = codec_->planes.Height();
    format.timescale = 1000;  // durations in milliseconds, as the recording's period
    format.colour = colour;
    if (!codec_->encoder.Open(format.width, format.height, periodMs_, colour)) {
        reason_ = codec_->encoder.Reason();
        return false;
    }
    if (!codec_->muxer.Begin(format)) {
        reason_ = codec_->muxer.Reason();
        return false;
    }
    return true;
}

bool Mp4Writer::AddPicture(const RgbImage& picture, const PixelRect& covered) {
    if (covered.HasPixels()) codec_->planes.Convert(picture, covered);
    bool key = false, skipped = false;
    if (!codec_->encoder.Encode(codec_->planes, frames_ * periodMs_, codec_->accessUnit, key, skipped)) {
        reason_ = codec_->encoder.Reason();
        return false;
    }
    ++frames_;
    const auto duration = static_cast<std::uint32_t>(periodMs_);
    if (skipped) {
        codec_->muxer.ExtendLastSample(duration);
        return true;
    }
    if (!codec_->muxer.AddSample(codec_->accessUnit, duration, key)) {
        reason_ = codec_->muxer.Reason();
        return false;
    }
    return true;
}

bool Mp4Writer::Finish() {
    if (!codec_->muxer.Finish()) {
        reason_ = codec_->muxer.Reason();
        return false;
    }
    return true;
}

}  // namespace glimwell
