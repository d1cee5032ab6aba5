// VP9 through libvpx, muxed by our own WebmMuxer. Only the part of the picture that changed is
// converted into the encoder's planes (with SIMD, by libyuv); the rest of the planes keep the
// last frame. A frame that changed nothing is not encoded: the block before it lasts until the
// next block's time.
#include "export/webm_writer.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <opus/opus.h>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <libyuv/planar_functions.h>

#include "export/i420_picture.h"
#include "export/key_pictures.h"
#include "export/webm_muxer.h"
#include "format/ogg_opus.h"

namespace glimwell {

namespace {

// Speed 8 is libvpx's fastest real-time setting for VP9; screen content tuning keeps text sharp.
constexpr int kCpuUsed = 8;
// Constant quality for "small": level 32 of 63 keeps screen content above 35 dB.
constexpr unsigned kSmallQuality = 32;

// BT.601 limited range, the colour space VP9 profile 0 streams declare by default; libyuv's SIMD
// conversion, as the MP4 export uses.
void ConvertToI420(const PictureView& picture, const PixelRect& area, vpx_image_t& image) {
    ConvertToI420(picture, area, image.planes[0], image.stride[0], image.planes[1], image.planes[2], image.stride[1]);
}

// sRGB 4:4:4: the planes hold green, blue and red, unchanged (the unused byte is dropped).
void ConvertToGbr(const PictureView& picture, const PixelRect& area, vpx_image_t& image) {
    const auto at = [&](int plane) {
        return image.planes[plane] + static_cast<std::ptrdiff_t>(area.top) * image.stride[plane] + area.left;
    };
    libyuv::SplitARGBPlane(picture.Row(area.top) + static_cast<std::size_t>(area.left) * kPictureBytesPerPixel,
                           static_cast<int>(picture.stride), at(2), image.stride[2], at(0), image.stride[0], at(1),
                           image.stride[1], nullptr, 0, area.Width(), area.Height());
}

// The sound: 20 ms packets, at 48 kbit/s a channel (export is heard once more, after the
// recording's own 32 kbit/s a channel: a little more keeps this second encoding transparent).
constexpr int kOpusPacketSamples = 960;
constexpr int kOpusBitsPerChannel = 48000;
constexpr int kOpusEffort = 5;
constexpr std::size_t kOpusMaxBytes = 1500;

std::int64_t SampleNs(std::uint64_t samples) {
    return static_cast<std::int64_t>(samples * 1'000'000'000 / 48000);
}

std::wstring CodecReason(vpx_codec_ctx_t& codec) {
    const char* detail = vpx_codec_error_detail(&codec);
    std::string text = vpx_codec_error(&codec);
    if (detail) text += std::string(": ") + detail;
    return L"VP9 编码失败：" + std::wstring(text.begin(), text.end());
}

}  // namespace

struct WebmWriter::Codec {
    vpx_codec_ctx_t context{};
    bool contextOpen = false;
    vpx_image_t image{};
    bool imageAllocated = false;
    KeyPictures keys;
    std::unique_ptr<WebmMuxer> muxer;
    OpusEncoder* opus = nullptr;
    int channels = 0;
    std::uint16_t preSkip = 0;
    std::vector<float> pcm;  // one packet's samples
    Bytes packet;

    ~Codec() {
        if (contextOpen) vpx_codec_destroy(&context);
        if (imageAllocated) vpx_img_free(&image);
        if (opus) opus_encoder_destroy(opus);
    }
};

WebmWriter::WebmWriter(OutputFile& file, std::int32_t periodMs, WebmQuality quality, SoundFeed* sound,
                       OpusTrackPackets* packets)
    : file_(file), periodMs_(periodMs), quality_(quality), sound_(packets ? nullptr : sound), packets_(packets) {}

WebmWriter::~WebmWriter() = default;

bool WebmWriter::Begin(std::int32_t width, std::int32_t height) {
    codec_ = std::make_unique<Codec>();
    const bool lossless = quality_ == WebmQuality::Lossless;
    vpx_codec_iface_t* iface = vpx_codec_vp9_cx();
    vpx_codec_enc_cfg_t cfg{};
    if (vpx_codec_enc_config_default(iface, &cfg, 0) != VPX_CODEC_OK) {
        reason_ = L"VP9 编码器不可用";
        return false;
    }
    cfg.g_w = static_cast<unsigned>(width);
    cfg.g_h = static_cast<unsigned>(height);
    cfg.g_timebase = {periodMs_, 1000};  // one tick per recorded frame
    cfg.g_profile = lossless ? 1 : 0;
    // Memory at 1920 x 1080: about ten frame buffers with 160-pixel borders (4.5 MB each), a token
    // buffer sized for one token per pixel of all three planes (96 MB, of which only the pages
    // written count, because our Windows build of libvpx zeroes it through calloc: see
    // scripts/cross/libvpx), and about 5 MB per thread. Tiles, row-mt, speed, AQ, lag, error
    // resilience and the rate buffer each move the peak by under 1 MB; noise sensitivity would add
    // 22 MB. Four threads cost 15 MB more than one, and they are what makes the export fast.
    cfg.g_threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    cfg.g_lag_in_frames = 0;
    cfg.g_error_resilient = 0;
    cfg.rc_end_usage = VPX_Q;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = lossless ? 0 : 63;
    // Key frames by time, not by count (KeyPictures): frames that changed nothing are not encoded.
    cfg.kf_mode = VPX_KF_DISABLED;
    if (vpx_codec_enc_init(&codec_->context, iface, &cfg, 0) != VPX_CODEC_OK) {
        reason_ = CodecReason(codec_->context);
        return false;
    }
    codec_->contextOpen = true;
    vpx_codec_control(&codec_->context, VP8E_SET_CPUUSED, kCpuUsed);
    vpx_codec_control(&codec_->context, VP9E_SET_TUNE_CONTENT, VP9E_CONTENT_SCREEN);
    vpx_codec_control(&codec_->context, VP9E_SET_ROW_MT, 1);
    vpx_codec_control(&codec_->context, VP9E_SET_TILE_COLUMNS, 2);
    vpx_codec_control(&codec_->context, VP8E_SET_STATIC_THRESHOLD, 0);
    if (lossless) {
        vpx_codec_control(&codec_->context, VP9E_SET_LOSSLESS, 1);
        vpx_codec_control(&codec_->context, VP9E_SET_COLOR_SPACE, VPX_CS_SRGB);
    } else {
        vpx_codec_control(&codec_->context, VP8E_SET_CQ_LEVEL, kSmallQuality);
        vpx_codec_control(&codec_->context, VP9E_SET_COLOR_SPACE, VPX_CS_BT_601);
    }
    if (!vpx_img_alloc(&codec_->image, lossless ? VPX_IMG_FMT_I444 : VPX_IMG_FMT_I420, cfg.g_w, cfg.g_h, 32)) {
        reason_ = L"内存不足";
        return false;
    }
    codec_->imageAllocated = true;
    codec_->image.cs = lossless ? VPX_CS_SRGB : VPX_CS_BT_601;
    // The planes start as the black picture the recording starts from.
    const PictureBuffer black(width, height);
    const PixelRect all{0, 0, width, height};
    lossless ? ConvertToGbr(black.View(), all, codec_->image) : ConvertToI420(black.View(), all, codec_->image);
    codec_->muxer = std::make_unique<WebmMuxer>(file_);
    WebmAudioFormat audio;
    if (packets_) {
        const OpusHead& head = packets_->Head();
        audio.channels = head.channels;
        audio.preSkip = head.preSkip;
        audio.opusHead = BuildOpusHead(head);
        codec_->preSkip = head.preSkip;
    } else if (sound_ && OpenSound()) {
        audio.channels = static_cast<std::uint16_t>(codec_->channels);
        audio.preSkip = codec_->preSkip;
        audio.opusHead = BuildOpusHead(OpusHead{static_cast<std::uint8_t>(codec_->channels), codec_->preSkip, 48000, 0});
    }
    return codec_->muxer->Begin(width, height, sound_ || packets_ ? &audio : nullptr);
}

// An encoder that cannot start costs the sound, not the pictures.
bool WebmWriter::OpenSound() {
    const int channels = std::clamp(sound_->Channels(), 1, 2);
    int error = OPUS_OK;
    codec_->opus = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
    if (!codec_->opus || error != OPUS_OK) {
        const char* text = opus_strerror(error);
        soundProblem_ = L"Opus 编码器无法启动：" + std::wstring(text, text + std::char_traits<char>::length(text));
        sound_ = nullptr;
        return false;
    }
    opus_encoder_ctl(codec_->opus, OPUS_SET_BITRATE(kOpusBitsPerChannel * channels));
    opus_encoder_ctl(codec_->opus, OPUS_SET_COMPLEXITY(kOpusEffort));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(codec_->opus, OPUS_GET_LOOKAHEAD(&lookahead));
    codec_->channels = channels;
    codec_->preSkip = static_cast<std::uint16_t>(lookahead);
    codec_->pcm.resize(static_cast<std::size_t>(kOpusPacketSamples) * channels);
    codec_->packet.resize(kOpusMaxBytes);
    return true;
}

// Packet n holds the encoder's input from sample 960 n and starts, counting the pre-skip that
// CodecDelay takes off, at 20 n ms: the sound read from the feed's first sample plays with the
// first picture. Where the feed ends early, silence keeps the track going.
bool WebmWriter::FeedSoundBefore(std::uint64_t samples) {
    if (!sound_) return true;
    while (soundIn_ < samples) {
        std::fill(codec_->pcm.begin(), codec_->pcm.end(), 0.0f);
        if (!soundEnded_) {
            const std::size_t got = sound_->Read(codec_->pcm.data(), kOpusPacketSamples);
            if (got < static_cast<std::size_t>(kOpusPacketSamples)) {
                soundEnded_ = true;
                if (soundProblem_.empty()) soundProblem_ = sound_->Problem();
            }
        }
        const opus_int32 size = opus_encode_float(codec_->opus, codec_->pcm.data(), kOpusPacketSamples,
                                                  codec_->packet.data(), static_cast<opus_int32>(codec_->packet.size()));
        if (size < 0) {
            const char* text = opus_strerror(size);
            reason_ = L"Opus 编码失败：" + std::wstring(text, text + std::char_traits<char>::length(text));
            return false;
        }
        // The last packet's samples beyond the pictures' end (with the pre-skip the decoder drops
        // first) are not played.
        const std::uint64_t end = soundIn_ + kOpusPacketSamples;
        const std::uint64_t wanted = soundEnd_ + codec_->preSkip;
        const std::int64_t discard = soundEnd_ > 0 && end > wanted ? SampleNs(end - wanted) : 0;
        if (!codec_->muxer->AddAudio(ByteView(codec_->packet.data(), static_cast<std::size_t>(size)), SampleNs(soundIn_),
                                     discard))
            return false;
        soundIn_ = end;
    }
    return true;
}

// A stored packet's block time is its time: the muxer's CodecDelay takes the pre-skip off again.
// Where its samples reach beyond `end` (or beyond the track's own end), DiscardPadding cuts them.
// A packet longer than a picture period plus the pre-skip could still reach past the pictures'
// end uncut when the last picture's sound comes in ahead of it; the recorder's are 20 ms.
bool WebmWriter::PassPacketsBefore(std::int64_t time, std::optional<std::int64_t> end) {
    if (!packets_) return true;
    while (!packetsEnded_) {
        if (!nextPacket_) nextPacket_ = packets_->Next();
        if (!nextPacket_) {
            packetsEnded_ = true;
            if (soundProblem_.empty()) soundProblem_ = packets_->Problem();
            break;
        }
        const StoredOpusPacket& packet = *nextPacket_;
        if (packet.time >= time) break;
        std::int64_t keep = packet.samples;
        if (end) keep = std::min<std::int64_t>(keep, *end - packet.time);
        const std::int64_t discard = static_cast<std::int64_t>(packet.length) - keep;
        if (!codec_->muxer->AddAudio(packet.bytes, SampleNs(static_cast<std::uint64_t>(packet.time)),
                                     discard > 0 ? SampleNs(static_cast<std::uint64_t>(discard)) : 0))
            return false;
        nextPacket_.reset();
    }
    return true;
}

bool WebmWriter::AddPicture(const PictureView& picture, const PixelRect& changed) {
    // The sound that starts before this picture goes in ahead of it, whether or not the picture
    // is coded.
    const std::int64_t pictureTime = frames_ * periodMs_ * 48;
    if (!FeedSoundBefore(static_cast<std::uint64_t>(pictureTime)) || !PassPacketsBefore(pictureTime)) return false;
    const vpx_codec_pts_t frame = frames_++;
    if (frame > 0 && !changed.HasPixels()) return true;
    if (changed.HasPixels()) {
        quality_ == WebmQuality::Lossless ? ConvertToGbr(picture, changed, codec_->image)
                                          : ConvertToI420(picture, changed, codec_->image);
    }
    const vpx_enc_frame_flags_t flags = codec_->keys.Due(frame * periodMs_) ? VPX_EFLAG_FORCE_KF : 0;
    if (vpx_codec_encode(&codec_->context, &codec_->image, frame, 1, flags, VPX_DL_REALTIME) != VPX_CODEC_OK) {
        reason_ = CodecReason(codec_->context);
        return false;
    }
    return Encode(false);
}

bool WebmWriter::Encode(bool flush) {
    if (flush && vpx_codec_encode(&codec_->context, nullptr, frames_, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
        reason_ = CodecReason(codec_->context);
        return false;
    }
    vpx_codec_iter_t iter = nullptr;
    while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec_->context, &iter)) {
        if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
        const ByteView data(static_cast<const std::uint8_t*>(packet->data.frame.buf), packet->data.frame.sz);
        const bool key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
        const std::int64_t timeMs = packet->data.frame.pts * periodMs_;
        codec_->keys.Coded(timeMs, key);
        if (!codec_->muxer->AddFrame(data, timeMs, key)) return false;
    }
    return true;
}

bool WebmWriter::Finish() {
    if (!Encode(true)) return false;
    // The sound lasts as the pictures: their samples and the encoder's delay, in whole packets.
    soundEnd_ = static_cast<std::uint64_t>(frames_) * static_cast<std::uint64_t>(periodMs_) * 48;
    const auto end = static_cast<std::int64_t>(soundEnd_ + codec_->preSkip);
    if (!FeedSoundBefore(soundEnd_ + codec_->preSkip) || !PassPacketsBefore(end, end)) return false;
    return codec_->muxer->Finish(static_cast<double>(frames_) * periodMs_);
}

}  // namespace glimwell
