// The encoder takes planar float frames of exactly 1024 samples; input of any length is gathered
// into the frame here, and the last one padded with silence.
#include "export/aac_encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace glimwell {

std::uint32_t AacBitRate(int channels) { return channels >= 2 ? 128000 : 96000; }

AacEncoder::~AacEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool AacEncoder::Fail(const wchar_t* what, int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    reason_ = std::wstring(what) + L"（" + std::wstring(text, text + std::strlen(text)) + L"）";
    return false;
}

bool AacEncoder::Open(int channels) {
    // The encoder's statistics would go to standard error; failures come back as codes.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        reason_ = L"没有 AAC 编码器";
        return false;
    }
    channels_ = std::clamp(channels, 1, 2);
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!context_ || !frame_ || !packet_) return Fail(L"无法打开 AAC 编码器", AVERROR(ENOMEM));
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->sample_rate = static_cast<int>(kAacSampleRate);
    av_channel_layout_default(&context_->ch_layout, channels_);
    context_->bit_rate = AacBitRate(channels_);
    context_->profile = FF_PROFILE_AAC_LOW;
    context_->time_base = AVRational{1, static_cast<int>(kAacSampleRate)};
    // The configuration goes into esds, not in front of every packet.
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The "fast" quantizer search instead of the default "twoloop": at these rates it loses
    // nothing we measured (tone bursts decode closer to what was fed, a dense mix as close) and
    // takes half the time on a dense mix. An encoder without the option keeps its default.
    av_opt_set(context_->priv_data, "aac_coder", "fast", 0);
    if (const int error = avcodec_open2(context_, codec, nullptr); error < 0) return Fail(L"无法打开 AAC 编码器", error);
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = context_->frame_size;
    frame_->sample_rate = context_->sample_rate;
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0) return Fail(L"无法打开 AAC 编码器", AVERROR(ENOMEM));
    if (const int error = av_frame_get_buffer(frame_, 0); error < 0) return Fail(L"无法打开 AAC 编码器", error);
    return true;
}

Bytes AacEncoder::AudioSpecificConfig() const {
    if (!context_ || !context_->extradata) return {};
    return Bytes(context_->extradata, context_->extradata + context_->extradata_size);
}

std::uint32_t AacEncoder::PrimingSamples() const {
    return context_ ? static_cast<std::uint32_t>(std::max(context_->initial_padding, 0)) : 0;
}

std::uint32_t AacEncoder::BitRate() const { return context_ ? static_cast<std::uint32_t>(context_->bit_rate) : 0; }

bool AacEncoder::Encode(std::span<const float> samples, const PacketSink& sink) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels_);
    std::size_t at = 0;
    while (at < frames) {
        if (filled_ == 0 && av_frame_make_writable(frame_) < 0) return Fail(L"AAC 编码失败", AVERROR(ENOMEM));
        const std::size_t take = std::min<std::size_t>(frames - at, static_cast<std::size_t>(frame_->nb_samples - filled_));
        for (int c = 0; c < channels_; ++c) {
            float* plane = reinterpret_cast<float*>(frame_->data[c]) + filled_;
            for (std::size_t i = 0; i < take; ++i) plane[i] = samples[(at + i) * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)];
        }
        filled_ += static_cast<int>(take);
        at += take;
        if (filled_ == frame_->nb_samples && !SendFrame(false, sink)) return false;
    }
    return true;
}

bool AacEncoder::Finish(const PacketSink& sink) {
    if (filled_ > 0) {
        for (int c = 0; c < channels_; ++c)
            std::fill(reinterpret_cast<float*>(frame_->data[c]) + filled_, reinterpret_cast<float*>(frame_->data[c]) + frame_->nb_samples, 0.0f);
        filled_ = frame_->nb_samples;
        if (!SendFrame(false, sink)) return false;
    }
    return SendFrame(true, sink);
}

bool AacEncoder::SendFrame(bool flush, const PacketSink& sink) {
    if (!flush) {
        frame_->pts = nextPts_;
        nextPts_ += frame_->nb_samples;
        filled_ = 0;
    }
    if (const int error = avcodec_send_frame(context_, flush ? nullptr : frame_); error < 0) return Fail(L"AAC 编码失败", error);
    for (;;) {
        const int error = avcodec_receive_packet(context_, packet_);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
        if (error < 0) return Fail(L"AAC 编码失败", error);
        const bool ok = sink(ByteView(packet_->data, static_cast<std::size_t>(packet_->size)));
        av_packet_unref(packet_);
        if (!ok) return false;
    }
}

}  // namespace glimwell
