// Encodes rebuilt pictures as VP9, tuned for screen content, into a WebM file with one block per
// picture that changed, at its frame's time. "Small" is lossy 4:2:0; "lossless" is
// VP9 lossless over 4:4:4 planes in RGB order (profile 1, sRGB), so it decodes to exactly the
// rebuilt pixels. With a SoundFeed the file gets an Opus track as long as the pictures: the mixed
// sound encoded once, 20 ms a packet, each stretch of sound ahead of the picture that follows it.
// With a recording's only Opus track (OpusTrackPackets) its packets go in as they are instead, at
// their recorded times, the last one cut at the pictures' end; such a track ends where it ends.
#pragma once

#include <memory>
#include <optional>

#include "export/opus_track_packets.h"
#include "export/output_file.h"
#include "export/picture_writer.h"
#include "export/sound_feed.h"

namespace glimwell {

enum class WebmQuality { Small, Lossless };

class WebmWriter final : public PictureWriter {
public:
    // `sound` or `packets`, when given, must outlive the writer; `packets` is used before `sound`.
    WebmWriter(OutputFile& file, std::int32_t periodMs, WebmQuality quality, SoundFeed* sound = nullptr,
               OpusTrackPackets* packets = nullptr);
    ~WebmWriter() override;

    bool Begin(std::int32_t width, std::int32_t height) override;
    bool AddPicture(const PictureView& picture, const PixelRect& changed) override;
    bool Finish() override;
    std::wstring Reason() const override { return reason_; }
    // Why the sound track is missing or shorter than the pictures, when it is.
    std::wstring SoundProblem() const { return soundProblem_; }

private:
    struct Codec;
    bool Encode(bool flush);
    bool OpenSound();
    // Encodes and muxes the sound packets that start before `samples` from the first picture.
    bool FeedSoundBefore(std::uint64_t samples);
    // Muxes the stored packets whose time lies before `time` (at 48 kHz, the pre-skip counted);
    // with `end`, the last is cut there.
    bool PassPacketsBefore(std::int64_t time, std::optional<std::int64_t> end = std::nullopt);

    OutputFile& file_;
    std::int32_t periodMs_;
    WebmQuality quality_;
    std::unique_ptr<Codec> codec_;
    std::int64_t frames_ = 0;
    SoundFeed* sound_;
    OpusTrackPackets* packets_;
    std::optional<StoredOpusPacket> nextPacket_;
    bool packetsEnded_ = false;
    std::uint64_t soundIn_ = 0;   // sample frames given to the Opus encoder so far
    std::uint64_t soundEnd_ = 0;  // the pictures' end in samples, once Finish knows it
    bool soundEnded_ = false;
    std::wstring reason_;
    std::wstring soundProblem_;
};

}  // namespace glimwell
