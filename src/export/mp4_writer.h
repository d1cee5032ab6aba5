// Encodes rebuilt pictures as H.264 (OpenH264) into an MP4 file: one sample per picture that
// changed, lasting until the next change (its `stts` duration counts the recorded frames it
// covers). Odd picture sizes are padded to even; a picture beyond H.264's limits is refused
// before anything is written (H264SizeRefusal). With a SoundFeed the file gets an AAC track as
// long as the pictures, interleaved with them, encoded on a worker of its own ahead of the
// pictures (AacEncodingWorker).
#pragma once

#include <memory>

#include "export/output_file.h"
#include "export/picture_writer.h"
#include "export/sound_feed.h"

namespace glimwell {

class Mp4Writer final : public PictureWriter {
public:
    // `frameCount`: how many pictures AddPicture will bring at most; the MP4 index is sized by it.
    // `sound`, when given, must outlive the writer; its worker reads it until Finish or the
    // writer's end.
    Mp4Writer(OutputFile& file, std::int32_t periodMs, std::size_t frameCount, SoundFeed* sound = nullptr);
    ~Mp4Writer() override;

    bool Begin(std::int32_t width, std::int32_t height) override;
    bool AddPicture(const PictureView& picture, const PixelRect& changed) override;
    bool Finish() override;
    std::wstring Reason() const override { return reason_; }
    // Why the sound track is missing or shorter than the pictures, when it is.
    std::wstring SoundProblem() const { return soundProblem_; }

private:
    struct Codec;
    bool TakeSoundUntil(std::uint64_t samples);

    OutputFile& file_;
    std::int32_t periodMs_;
    std::size_t frameCount_;
    std::unique_ptr<Codec> codec_;
    std::int64_t frames_ = 0;
    std::int64_t lastCodedMs_ = 0;  // when the last coded picture starts
    SoundFeed* sound_;
    std::uint64_t soundSamples_ = 0;  // per channel, the pictures' length so far
    std::wstring reason_;
    std::wstring soundProblem_;
};

}  // namespace glimwell
