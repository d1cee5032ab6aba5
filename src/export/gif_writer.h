// Writes rebuilt pictures as an animated GIF that loops: each recorded frame that changed the
// picture becomes one image of just the rectangle that changed, with its own colour table, kept
// on screen until the next change: frames that changed nothing only lengthen its delay. GIF
// counts delays in hundredths of a second, so each delay runs from its first frame's start to
// the next image's, both in exact milliseconds, and the total duration stays that of the
// recording. An image waits until its delay is known, since the delay is written before it.
#pragma once

#include <vector>

#include "export/output_file.h"
#include "export/picture_writer.h"

namespace glimwell {

class GifWriter final : public PictureWriter {
public:
    GifWriter(OutputFile& file, std::int32_t periodMs) : file_(file), periodMs_(periodMs) {}
    ~GifWriter() override;

    bool Begin(std::int32_t width, std::int32_t height) override;
    bool AddPicture(const PictureView& picture, const PixelRect& changed) override;
    bool Finish() override;
    std::wstring Reason() const override { return reason_; }

private:
    // An image whose delay is still open: its place, colour table and indexes.
    struct Image {
        PixelRect area;
        std::vector<std::uint8_t> colours;  // red, green, blue per entry, a power of two of them
        std::vector<std::uint8_t> indexes;
        std::int64_t firstFrame = 0;        // the recorded frame it shows from
    };

    bool Fail(int error);
    // Writes the waiting image, shown until frame `endFrame` starts.
    bool WritePending(std::int64_t endFrame);
    bool WriteImage(const Image& image, int delay);

    OutputFile& file_;
    std::int32_t periodMs_;
    void* gif_ = nullptr;  // GifFileType
    PictureBuffer shown_;  // the picture as the GIF shows it so far
    Image pending_;
    bool hasPending_ = false;
    std::int64_t frames_ = 0;
    std::wstring reason_;
};

// Delay in hundredths of an image shown from frame `first` (from 0) until frame `end` starts:
// the whole hundredths between the two starts, both in exact milliseconds.
std::int64_t GifDelayHundredths(std::int64_t first, std::int64_t end, std::int32_t periodMs);
// The longest delay one image can carry (a 16-bit field); a longer still picture continues in
// one-pixel images that repeat a pixel it shows.
inline constexpr int kMaxGifDelay = 65535;

// The bounding box of the pixels inside `area` where `a` and `b` differ; empty when none do.
PixelRect DifferingArea(const PictureView& a, const PictureView& b, const PixelRect& area);

}  // namespace glimwell
