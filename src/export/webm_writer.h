// Encodes rebuilt pictures as VP9, tuned for screen content, into a WebM file with one block per
// picture that changed, at its frame's time. "Small" is lossy 4:2:0; "lossless" is
// VP9 lossless over 4:4:4 planes in RGB order (profile 1, sRGB), so it decodes to exactly the
// rebuilt pixels.
#pragma once

#include <memory>

#include "export/output_file.h"
#include "export/picture_writer.h"

namespace glimwell {

enum class WebmQuality { Small, Lossless };

class WebmWriter final : public PictureWriter {
public:
    WebmWriter(OutputFile& file, std::int32_t periodMs, WebmQuality quality);
    ~WebmWriter() override;

    bool Begin(std::int32_t width, std::int32_t height) override;
    bool AddPicture(const RgbImage& picture, const PixelRect& changed) override;
    bool Finish() override;
    std::wstring Reason() const override { return reason_; }

private:
    struct Codec;
    bool Encode(bool flush);

    OutputFile& file_;
    std::int32_t periodMs_;
    WebmQuality quality_;
    std::unique_ptr<Codec> codec_;
    std::int64_t frames_ = 0;
    std::wstring reason_;
};

}  // namespace glimwell
