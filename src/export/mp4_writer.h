// Encodes rebuilt pictures as H.264 (OpenH264) into an MP4 file with one sample per recorded
// frame at the recording's period. Odd picture sizes are padded to even; a picture beyond
// H.264's limits is refused before anything is written (H264SizeRefusal).
#pragma once

#include <memory>

#include "export/output_file.h"
#include "export/picture_writer.h"

namespace glimwell {

class Mp4Writer final : public PictureWriter {
public:
    // `frameCount`: how many pictures AddPicture will bring at most; the MP4 index is sized by it.
    Mp4Writer(OutputFile& file, std::int32_t periodMs, std::size_t frameCount);
    ~Mp4Writer() override;

    bool Begin(std::int32_t width, std::int32_t height) override;
    bool AddPicture(const RgbImage& picture, const PixelRect& covered) override;
    bool Finish() override;
    std::wstring Reason() const override { return reason_; }

private:
    struct Codec;

    OutputFile& file_;
    std::int32_t periodMs_;
    std::size_t frameCount_;
    std::unique_ptr<Codec> codec_;
    std::int64_t frames_ = 0;
    std::wstring reason_;
};

}  // namespace glimwell
