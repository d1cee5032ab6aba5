// Small recordings made the way the recorder makes them, from reference screens: change
// detection on every row, each changed rectangle encoded in the preset's format (BMP by our own
// writer, PNG through libspng, JPEG through libjpeg-turbo) and kept free of trailer and delimiter
// bytes, then the cursor's erase and draw records. Tests rebuild the frames and compare with
// the screens they came from.
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

#include "format/rgb_image.h"
#include "platform/byte_io.h"
#include "format/collision_free_records.h"
#include "format/frame_format.h"

namespace glimwell::testing {

enum class Preset { Jpeg, Png, Bitmap };

inline const char* PresetName(Preset preset) {
    return preset == Preset::Jpeg ? "Jpeg" : preset == Preset::Png ? "Png" : "Bitmap";
}

inline RgbImage Crop(const RgbImage& screen, const PixelRect& rect) {
    RgbImage out(rect.Width(), rect.Height());
    for (std::int32_t y = 0; y < rect.Height(); ++y)
        std::copy_n(screen.Row(rect.top + y) + rect.left * 3, out.Stride(), out.Row(y));
    return out;
}

// A 32-bit bottom-up BMP as recordings store it: bfSize holds the pixel-array size.
inline Bytes EncodeBmp(const RgbImage& image) {
    Bytes out;
    ByteWriter w(out);
    const auto size = static_cast<std::uint32_t>(image.width * 4 * image.height);
    w.U8('B'); w.U8('M'); w.U32(size); w.U32(0); w.U32(54);
    w.U32(40); w.I32(image.width); w.I32(image.height); w.U16(1); w.U16(32); w.U32(0); w.Zeros(20);
    for (std::int32_t y = image.height - 1; y >= 0; --y) {
        const std::uint8_t* p = image.Row(y);
        for (std::int32_t x = 0; x < image.width; ++x, p += 3) { w.U8(p[2]); w.U8(p[1]); w.U8(p[0]); w.U8(0); }
    }
    return out;
}

inline Bytes EncodePng(const RgbImage& image, bool interlaced = false) {
    spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(image.width);
    header.height = static_cast<std::uint32_t>(image.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    header.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(png, &header);
    spng_encode_image(png, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    int error = 0;
    auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(png, &size, &error));
    Bytes out(buffer, buffer + (buffer ? size : 0));
    std::free(buffer);
    spng_ctx_free(png);
    return out;
}

inline Bytes EncodeJpeg(const RgbImage& image, int quality = 90) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<std::int32_t>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

inline Bytes EncodeAs(Preset preset, const RgbImage& image) {
    switch (preset) {
    case Preset::Jpeg: return EncodeJpeg(image);
    case Preset::Png: return EncodePng(image);
    case Preset::Bitmap: break;
    }
    return EncodeBmp(image);
}

// Records the screens in order: the first frame against a black reference, then each against
// the one before. A null entry in `paused` marks a tick of pause: an empty frame.
struct FixtureOptions {
    Preset preset = Preset::Png;
    bool cursor = false;  // an 8 x 8 cursor square that moves each frame (erase then draw record)
};

struct CursorAt {
    std::int32_t x, y;
};

inline CursorAt CursorFor(std::size_t frame) { return {static_cast<std::int32_t>(5 + 7 * frame), 6}; }

// The screen with the cursor drawn on it, as the player shows it after the cursor's records.
inline RgbImage WithCursor(const RgbImage& screen, CursorAt at) {
    RgbImage out = screen;
    for (std::int32_t y = at.y; y < std::min(at.y + 8, out.height); ++y)
        for (std::int32_t x = at.x; x < std::min(at.x + 8, out.width); ++x) {
            std::uint8_t* p = out.Row(y) + x * 3;
            p[0] = 255, p[1] = static_cast<std::uint8_t>(x * 20), p[2] = 0;
        }
    return out;
}

// The bounding box of the pixels inside `area` where two screens differ; empty when none do.
inline PixelRect ScreenDifference(const RgbImage& a, const RgbImage& b, const PixelRect& area) {
    PixelRect box;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x)
            if (!std::equal(a.Row(y) + x * 3, a.Row(y) + x * 3 + 3, b.Row(y) + x * 3)) box = Union(box, {x, y, x + 1, y + 1});
    return box;
}

// What changed, as rectangles per band of 16 rows with the left edge on a multiple of 16, top
// band first, like the capturer's dirty regions.
inline std::vector<PixelRect> ChangedBands(const RgbImage& screen, const RgbImage& reference) {
    std::vector<PixelRect> rects;
    for (std::int32_t top = 0; top < screen.height; top += 16) {
        PixelRect band = ScreenDifference(screen, reference, {0, top, screen.width, std::min(top + 16, screen.height)});
        if (!band.HasPixels()) continue;
        band.left &= ~15;
        rects.push_back(band);
    }
    return rects;
}

inline Bytes RecordFrame(const RgbImage& screen, const RgbImage& reference, const FixtureOptions& options,
                         std::size_t index) {
    Bytes frame;
    const auto encode = [&](const PixelRect& rect, Bytes& out) {
        if (!rect.HasPixels()) return;
        AppendRegionRecord(out, rect.left, rect.top, EncodeAs(options.preset, Crop(screen, rect)));
    };
    for (const PixelRect& rect : ChangedBands(screen, reference)) AppendCollisionFreeRecords(rect, 1, frame, encode);
    if (options.cursor) {
        if (index > 0) {
            const CursorAt old = CursorFor(index - 1);
            encode({old.x, old.y, std::min(old.x + 8, screen.width), std::min(old.y + 8, screen.height)}, frame);
        }
        const CursorAt now = CursorFor(index);
        const RgbImage drawn = WithCursor(screen, now);
        AppendRegionRecord(frame, now.x, now.y,
                           EncodeAs(options.preset, Crop(drawn, {now.x, now.y, std::min(now.x + 8, screen.width),
                                                                 std::min(now.y + 8, screen.height)})));
    }
    return frame;
}

// The frames of a recording of `screens`; a screen equal to the one before still gives its frame
// (empty, or cursor records only), as a tick of pause or of a still screen does.
inline std::vector<Bytes> RecordScreens(const std::vector<RgbImage>& screens, const FixtureOptions& options) {
    std::vector<Bytes> frames;
    RgbImage reference(screens.front().width, screens.front().height);
    for (std::size_t i = 0; i < screens.size(); ++i) {
        frames.push_back(RecordFrame(screens[i], reference, options, i));
        reference = screens[i];
    }
    return frames;
}

// What the player should show after frame i.
inline RgbImage ExpectedPicture(const std::vector<RgbImage>& screens, const FixtureOptions& options, std::size_t i) {
    return options.cursor ? WithCursor(screens[i], CursorFor(i)) : screens[i];
}

// Desktop-like screens: a light background, a window that moves (a coloured title bar, dark
// lines of "text" on white, a colour gradient so JPEG and palettes have work to do), one tick in
// which nothing changed.
inline std::vector<RgbImage> DesktopScreens(std::int32_t width = 96, std::int32_t height = 64, int count = 6) {
    std::vector<RgbImage> screens;
    for (int n = 0; n < count; ++n) {
        RgbImage s(width, height);
        const int step = n == 3 ? 2 : n;  // frame 3 repeats frame 2: nothing changed
        const std::int32_t left = 10 + step * 6;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint8_t* p = s.Row(y) + x * 3;
                p[0] = 58, p[1] = 110, p[2] = 165;
                if (x < left || x >= left + 44 || y < 12 || y >= 52) continue;
                if (y < 18) {
                    p[0] = 200, p[1] = 220, p[2] = 250;
                } else if (y >= 40) {
                    p[0] = static_cast<std::uint8_t>(x * 2), p[1] = static_cast<std::uint8_t>(y * 4), p[2] = 140;
                } else {
                    const bool ink = (y - 20) % 6 < 3 && (x + y) % 5 < 3;
                    p[0] = p[1] = p[2] = ink ? 30 : 250;
                }
            }
        screens.push_back(std::move(s));
    }
    return screens;
}

inline std::vector<ByteView> Views(const std::vector<Bytes>& frames) {
    return std::vector<ByteView>(frames.begin(), frames.end());
}

}  // namespace glimwell::testing
