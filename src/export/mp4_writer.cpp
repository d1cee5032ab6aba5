// The MP4 export: changed part of the picture to I420, I420 to H.264, H.264 to our MP4 muxer.
#include "export/mp4_writer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "export/aac_encoder.h"
#include "export/aac_encoding_worker.h"
#include "export/h264_encoder.h"
#include "export/i420_picture.h"
#include "export/key_pictures.h"
#include "export/mp4_muxer.h"

namespace glimwell {

namespace {
// With sound, a still picture is coded again after this long (see AddPicture).
constexpr std::int64_t kStillSoundMs = 1000;
// A screen that held still this long after a picture at the coarse quantizer is coded once more
// at the fine one (see AddPicture): a pause in typing or scrolling, long enough that what it
// shows will stay. Sooner would code another whole picture between every two keystrokes.
constexpr std::int64_t kSettleMs = 250;
}  // namespace

struct Mp4Writer::Codec {
    Codec(OutputFile& file, std::uint32_t frames, std::uint32_t soundPackets) : muxer(file, frames, soundPackets) {}
    H264Encoder encoder;
    Mp4Muxer muxer;
    std::optional<I420Picture> planes;  // made once the encoder has taken the size
    KeyPictures keys;
    bool lastCoarse = false;  // the last coded picture had the coarse quantizer
    Bytes accessUnit;
    std::optional<AacEncodingWorker> sound;  // encoding the sound ahead of the pictures
};

Mp4Writer::Mp4Writer(OutputFile& file, std::int32_t periodMs, std::size_t frameCount, SoundFeed* sound)
    : file_(file), periodMs_(periodMs), frameCount_(frameCount), sound_(sound) {}

Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::Begin(std::int32_t width, std::int32_t height) {
    reason_ = H264SizeRefusal(width, height);
    if (!reason_.empty()) return false;
    if (frameCount_ > std::numeric_limits<std::uint32_t>::max()) {
        reason_ = L"录像的帧数超过了 MP4 导出的上限";
        return false;
    }
    // The sound lasts as the pictures: their samples, the priming, and a packet of rounding.
    const std::uint64_t soundLength = std::uint64_t{frameCount_} * static_cast<std::uint64_t>(periodMs_) * kAacSampleRate / 1000;
    const std::uint64_t soundPackets = sound_ ? (soundLength + 2 * kAacPacketSamples) / kAacPacketSamples + 2 : 0;
    if (soundPackets > std::numeric_limits<std::uint32_t>::max() / 8) {
        reason_ = L"录像的帧数超过了 MP4 导出的上限";
        return false;
    }
    codec_ = std::make_unique<Codec>(file_, static_cast<std::uint32_t>(frameCount_), static_cast<std::uint32_t>(soundPackets));
    const VideoColour colour;  // libyuv's conversion: BT.601 matrix, studio range
    Mp4TrackFormat format;
    // Chroma covers 2 x 2 pixels: the planes have even sides.
    format.width = (width + 1) & ~1;
    format.height = (height + 1) & ~1;
    format.timescale = 1000;  // durations in milliseconds, as the recording's period
    format.colour = colour;
    if (!codec_->encoder.Open(format.width, format.height, periodMs_, colour)) {
        reason_ = codec_->encoder.Reason();
        return false;
    }
    codec_->planes.emplace(width, height);
    Mp4AudioFormat audio;
    std::unique_ptr<AacEncoder> aac;
    if (sound_) {
        // An encoder that cannot start costs the sound, not the pictures.
        aac = std::make_unique<AacEncoder>();
        if (aac->Open(sound_->Channels())) {
            audio.channels = static_cast<std::uint16_t>(std::clamp(sound_->Channels(), 1, 2));
            audio.bitRate = aac->BitRate();
            audio.audioSpecificConfig = aac->AudioSpecificConfig();
            audio.primingSamples = aac->PrimingSamples();
        } else {
            soundProblem_ = aac->Reason();
            sound_ = nullptr;
        }
    }
    if (!codec_->muxer.Begin(format, sound_ ? &audio : nullptr)) {
        reason_ = codec_->muxer.Reason();
        return false;
    }
    if (sound_) codec_->sound.emplace(std::move(aac), *sound_, soundLength);
    return true;
}

// Moves the sound that starts before sample `samples` (from the first picture) from the worker
// into the muxer, which holds it until the pictures' chunk beside it is complete.
bool Mp4Writer::TakeSoundUntil(std::uint64_t samples) {
    if (!sound_) return true;
    soundSamples_ = samples;
    if (codec_->sound->TakeUntil(samples, [this](ByteView packet) { return codec_->muxer.AddAudioPacket(packet, kAacPacketSamples); }))
        return true;
    reason_ = codec_->muxer.Reason().empty() ? codec_->sound->Reason() : codec_->muxer.Reason();
    codec_->sound->Stop();
    return false;
}

bool Mp4Writer::AddPicture(const PictureView& picture, const PixelRect& changed) {
    // The sound that plays while this picture shows goes in ahead of it, whether or not the
    // picture is coded: the sound's timing follows the frames, not the samples.
    if (!TakeSoundUntil(static_cast<std::uint64_t>(frames_ + 1) * static_cast<std::uint64_t>(periodMs_) * kAacSampleRate / 1000))
        return false;
    const std::int64_t timeMs = frames_ * periodMs_;
    ++frames_;
    const auto duration = static_cast<std::uint32_t>(periodMs_);
    // A picture like the one before is not coded: that sample is shown one period longer. Once
    // the screen has held still for kSettleMs after a picture at the coarse quantizer, the still
    // picture is coded once, at the fine one: what changed last stays, and is worth coding closely
    // (only the blocks coded coarsely cost anything). With sound, a still picture is also coded
    // again (a picture of skipped blocks, a few bytes) once a second, since the muxer holds the
    // sound until the next chunk of pictures begins.
    const bool holdSound = sound_ != nullptr && timeMs - lastCodedMs_ >= kStillSoundMs;
    const bool settled = codec_->lastCoarse && timeMs - lastCodedMs_ >= kSettleMs;
    if (frames_ > 1 && !changed.HasPixels() && !holdSound && !settled) {
        codec_->muxer.ExtendLastSample(duration);
        return true;
    }
    if (changed.HasPixels()) codec_->planes->Convert(picture, changed);
    bool key = false, skipped = false;
    // A still picture is no key picture: the next change will be.
    const bool forceKey = codec_->keys.Due(timeMs) && (frames_ == 1 || changed.HasPixels());
    const int quantizer = forceKey || !changed.HasPixels() ? kH264FineQuantizer : kH264CoarseQuantizer;
    if (!codec_->encoder.Encode(*codec_->planes, timeMs, quantizer, forceKey, codec_->accessUnit, key, skipped)) {
        reason_ = codec_->encoder.Reason();
        return false;
    }
    if (skipped) {
        codec_->muxer.ExtendLastSample(duration);
        return true;
    }
    codec_->lastCoarse = quantizer == kH264CoarseQuantizer;
    lastCodedMs_ = timeMs;
    codec_->keys.Coded(timeMs, key);
    if (!codec_->muxer.AddSample(codec_->accessUnit, duration, key)) {
        reason_ = codec_->muxer.Reason();
        return false;
    }
    return true;
}

bool Mp4Writer::Finish() {
    if (sound_) {
        // The packets the pictures' length still needs: the rest of the sound, the encoder's
        // last, or fewer where the pictures ended before the frames counted (the edit list
        // then ends the sound with them).
        const bool taken = TakeSoundUntil(soundSamples_);
        codec_->sound->Stop();
        if (soundProblem_.empty()) soundProblem_ = codec_->sound->FeedProblem();
        if (!taken) return false;
        codec_->muxer.SetAudioLength(soundSamples_);
    }
    if (!codec_->muxer.Finish()) {
        reason_ = codec_->muxer.Reason();
        return false;
    }
    return true;
}

}  // namespace glimwell
