// Rebuilds the recorded screen from a recording's frames, as the player does: a picture that
// starts black, onto which every record of every frame is drawn in order at its own size,
// replacing the pixels under it and clipped to the picture. Records that do not decode are
// skipped. Portable, so export runs the same natively and on Windows.
#pragma once

#include <span>
#include <string>

#include "format/rgb_image.h"
#include "format/pixel_rect.h"

namespace glimwell {

// Largest picture side that export accepts; a 16K screen is beyond every display we record.
inline constexpr std::int32_t kMaxPictureSide = 16384;
// Largest picture export rebuilds, by area: a 3840 x 2160 screen, so that every common screen
// (1920 x 1200, 2560 x 1440, 4K) still exports, while a crafted record claiming a huge picture is
// refused before anything of its size is allocated. Export holds the rebuilt picture, the
// pipeline's copies, a decoded record and the encoder's frames, several times the picture in all:
// VP9, the dearest, peaked at 237 MB of heap at 1920 x 1080 (GIF 72 MB, H.264 106 MB); at
// 3840 x 2160 GIF took 285 MB and VP9 867 MB, which screens above 1080p cost today as before.
inline constexpr std::uint64_t kMaxExportPixels = std::uint64_t{3840} * 2160;

// The refusal of a picture export cannot hold (a side beyond kMaxPictureSide, an area beyond
// kMaxExportPixels), for the user; empty when it can.
std::wstring ExportSizeRefusal(std::int64_t width, std::int64_t height);

// The smallest picture that holds every record export draws (admitted by AdmitImage and within
// kMaxExportPixels, sizes from the image headers, no decoding): the right-most and bottom-most
// record edges. 0 x 0 when no record has a size. It may be larger than export can hold.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
PictureSize MeasureRecording(std::span<const ByteView> frames);

// The same measure taken one frame at a time, for frames read as a stream.
class PictureMeasure {
public:
    void Add(ByteView frame);
    PictureSize Size() const;

private:
    PictureSize size_;
};

class PictureRebuilder {
public:
    PictureRebuilder(std::int32_t width, std::int32_t height) : picture_(width, height) {}

    // Draws one frame's records, as the player chooses them (SelectRecordsToDraw: admitted
    // images that meet the picture, within the frame's decoding budget); returns the part of the
    // picture they covered (possibly empty).
    PixelRect ApplyFrame(ByteView frame);
    // The smallest rectangle holding every pixel that the last ApplyFrame changed: empty when
    // its records only repainted what was there (a still cursor, a window drawn again), so
    // that export can let the picture before last longer instead of coding the same one again.
    PixelRect Changed() const { return changed_; }

    const RgbImage& Picture() const { return picture_; }

private:
    void Draw(const RgbImage& image, std::int32_t x, std::int32_t y, PixelRect& covered);

    RgbImage picture_;
    PixelRect changed_;
};

}  // namespace glimwell
