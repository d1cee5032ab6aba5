// Rebuilds the recorded screen from a recording's frames by the player's drawing rule
// (format/decoded_frame.h): a picture that starts black, onto which every record of every frame
// is decoded in order at its own size, replacing the pixels under it and clipped to the picture.
// Records that do not decode are skipped. Portable, so export runs the same natively and on
// Windows.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "format/decoded_frame.h"
#include "format/playback_settings.h"
#include "format/picture_view.h"
#include "format/pixel_rect.h"

namespace glimwell {

// Largest picture side that export accepts; a 16K screen is beyond every display we record.
inline constexpr std::int32_t kMaxPictureSide = 16384;
// Largest picture export rebuilds, by area: a 2560 x 1440 screen. Export holds the rebuilt
// picture, the pipeline's copies, a decoded record and the encoder's own frames, several times
// the picture in all, and must stay within 250 MB on any recording. Measured as the process's
// peak above its start with noise in every frame, the dearest content (bench/export_memory_bench):
// at 2560 x 1440 GIF took 129 MB and MP4 176 MB; at 3840 x 2160, before this bound, 258 MB and
// 366 MB. A crafted record that claims a larger picture is refused before anything of its size
// is allocated.
inline constexpr std::uint64_t kMaxExportPixels = std::uint64_t{2560} * 1440;
// VP9 keeps more of its own per pixel: lossy WebM took 202 MB at 1920 x 1200 and 283 MB at
// 2560 x 1440, so WebM stops at 1920 x 1200; larger screens export to MP4 or GIF.
inline constexpr std::uint64_t kMaxWebmPixels = std::uint64_t{1920} * 1200;

// The largest frame export reads: every record of a 2560 x 1440 screen as 32-bit BMPs, with
// room to spare. The player holds frames up to kMaxFrameBytes; export holds a frame while its
// worker rebuilds the next and the encoder codes the one before, so a frame of 150 MB would
// take export far beyond 250 MB. A larger frame draws nothing, as in the player when a frame
// is beyond what it holds.
inline constexpr std::size_t kMaxExportFrameBytes = std::size_t{32} << 20;

// The refusal of a picture export cannot hold (a side beyond kMaxPictureSide, an area beyond
// maxPixels), for the user; empty when it can.
std::wstring ExportSizeRefusal(std::int64_t width, std::int64_t height, std::uint64_t maxPixels = kMaxExportPixels);

// The smallest picture that holds every record export draws (admitted by AdmitImage and within
// kMaxExportPixels, sizes from the image headers, no decoding): the right-most and bottom-most
// record edges. 0 x 0 when no record has a size. It may be larger than export can hold.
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
    PictureRebuilder(std::int32_t width, std::int32_t height);

    // Draws one frame's records, as the player chooses them (SelectRecordsToDraw: admitted
    // images that meet the picture, within the frame's decoding budget); returns the part of the
    // picture they covered (possibly empty).
    PixelRect ApplyFrame(ByteView frame);
    // The smallest rectangle holding every pixel that the last ApplyFrame changed: empty when
    // its records only repainted what was there (a still cursor, a window drawn again), so
    // that export can let the picture before last longer instead of coding the same one again.
    PixelRect Changed() const { return changed_; }

    PictureView Picture() const { return picture_.View(); }

private:
    PictureBuffer picture_;
    PatchBufferPool patches_;
    PixelRect changed_;
};

}  // namespace glimwell
