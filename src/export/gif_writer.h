// Writes rebuilt pictures as an animated GIF that loops: each recorded frame becomes one image
// of just the rectangle that changed since the image before it (a single pixel when nothing
// did), with its own colour table, kept on screen until the next. GIF counts delays in
// hundredths of a second, so each delay carries the remainder of the ones before it and the
// total duration stays that of the recording.
#pragma once

#include "export/output_file.h"
#include "export/picture_writer.h"

namespace glimwell {

class GifWriter final : public PictureWriter {
public:
    GifWriter(OutputFile& file, std::int32_t periodMs) : file_(file), periodMs_(periodMs) {}
    ~GifWriter() override;

    bool Begin(std::int32_t width, std::int32_t height) override;
    bool AddPicture(const RgbImage& picture, const PixelRect& covered) override;
    bool Finish() override;
    std::wstring Reason() const override { return reason_; }

private:
    bool Fail(int error);

    OutputFile& file_;
    std::int32_t periodMs_;
    void* gif_ = nullptr;  // GifFileType
    RgbImage shown_;       // the picture as the GIF shows it so far
    std::int64_t frames_ = 0;
    std::wstring reason_;
};

// Delay of frame `index` (from 0) in hundredths: the whole hundredths between the frame's start
// and the next frame's start, both in exact milliseconds.
int GifDelayHundredths(std::int64_t index, std::int32_t periodMs);

// The bounding box of the pixels inside `area` where `a` and `b` differ; empty when none do.
PixelRect DifferingArea(const RgbImage& a, const RgbImage& b, const PixelRect& area);

}  // namespace glimwell
