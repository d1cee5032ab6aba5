// FrameRenderer: keeps the picture of the recorded screen (a 32-bit top-down DIB section that
// starts black) and shows it on the player's canvas, either scaled to the canvas ("适合窗口")
// or at its own size from a scrolled top-left corner ("原始大小"). Frames come decoded
// (DecodedFrame): applying one copies its rows into the picture, and only the area it changed
// is painted. Repaints come from the kept picture alone, through a link in the canvas's
// procedure chain, which also scrolls the 1:1 view (bars, wheel, dragging).
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <functional>

#include "format/pixel_rect.h"
#include "platform/byte_buffer.h"
#include "platform/gdiplus_owners_win.h"
#include "ui/subclass_link_win.h"
#include "platform/win_handles.h"
#include "format/decoded_frame.h"
#include "format/record_selection.h"

namespace glimwell {

// Loads a record's payload already admitted as `admitted` (AdmitImage): after GDI+ has read the
// header, its format must be the one the header named and its size no larger than the header
// claimed, or nothing is loaded.
bool LoadAdmittedImage(ImageWrapper& image, ByteView payload, const AdmittedImage& admitted);
// Admits and loads a payload: anything but a BMP, PNG or JPEG file within the pixel cap is
// refused before GDI+ sees it.
bool LoadRecordImage(ImageWrapper& image, ByteView payload);

enum class PictureFit {
    Window,      // "适合窗口": scaled to the canvas
    ActualSize,  // "原始大小": the recorded pixels 1:1, scrolled when larger than the canvas
};

// How the scaled view is drawn: GDI's StretchBlt in HALFTONE mode, or GDI+ with the
// renderer's interpolation mode (bench/player_playback_bench compares them).
enum class FitScaler { Gdi, GdiPlus };

// How carefully one paint of the scaled view filters: Smooth with the renderer's scaler; Fast
// takes the nearest picture pixel (StretchBlt in COLORONCOLOR mode), several times cheaper for
// large areas, for pictures that are replaced again a period later.
enum class PaintQuality { Smooth, Fast };

class FrameRenderer {
public:
    FrameRenderer() = default;
    ~FrameRenderer() { Detach(); }
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Takes the canvas's DC, makes a new black picture of the given size and routes the
    // canvas's messages through the renderer. `stretch` picks the scaled view. False, with
    // nothing changed, when already attached or the window is null; false, with nothing kept,
    // when a GDI resource cannot be had.
    bool Attach(HWND canvas, int pictureWidth, int pictureHeight, bool stretch,
                Gdiplus::InterpolationMode mode = Gdiplus::InterpolationModeHighQualityBilinear);
    // Gives back the canvas's procedure and every GDI object; nothing when not attached.
    void Detach();

    // Decodes one encoded frame here and now, applies it and paints what changed. Frames
    // shorter than a trailer, records without the header marks, payloads that are not a
    // recorder's BMP, PNG or JPEG, rectangles that miss the picture and records past the
    // frame's pixel budget draw nothing.
    void DrawFrame(ByteView frame);
    // Copies a decoded frame into the picture, without painting; returns the area it changed.
    PixelRect Apply(const DecodedFrame& frame);
    // Paints the part of the canvas that shows `pictureArea` of the picture. The 1:1 view
    // copies pixels whatever the quality.
    void PaintPictureArea(const PixelRect& pictureArea, PaintQuality quality = PaintQuality::Smooth);

    void SetFit(PictureFit fit);
    PictureFit Fit() const { return stretch_ ? PictureFit::Window : PictureFit::ActualSize; }
    void SetFitScaler(FitScaler scaler) { scaler_ = scaler; }
    // The 1:1 view's top-left corner in the picture.
    POINT ScrollOffset() const { return {offsetX_, offsetY_}; }
    void ScrollTo(int x, int y);

    // Called with the screen position of a right click on the canvas.
    std::function<void(POINT)> onContextMenu;

    bool Attached() const { return link_.Window() != nullptr; }
    // The memory DC that holds the kept picture (null when not attached).
    HDC PictureDc() const { return pictureDc_.Get(); }
    // The kept picture's pixels (empty when not attached). Call GdiFlush before reading them
    // after GDI drew.
    PictureView Picture() const;
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }

private:
    void OnCanvasMessage(LinkMessage& m);
    void Paint(HWND window);
    void PaintCanvasArea(RECT area);
    void PaintScaled(const PixelRect& source, const RECT& target, PaintQuality quality);
    void UpdateScrollBars();
    SIZE CanvasSize() const;

    // Released in reverse order: the picture leaves its DC before either goes.
    ScopedGetDc canvasDc_;
    ScopedMemoryDc pictureDc_;
    ScopedBitmap picture_;
    ScopedSelectObject pictureSelection_;
    SubclassLink<FrameRenderer, &FrameRenderer::OnCanvasMessage> link_;
    std::uint8_t* pixels_ = nullptr;
    bool stretch_ = false;
    FitScaler scaler_ = FitScaler::Gdi;
    HWND canvas_ = nullptr;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int offsetX_ = 0;
    int offsetY_ = 0;
    bool dragging_ = false;
    POINT dragFrom_{};
    AttributesWrapper attributes_;
    Gdiplus::InterpolationMode interpolation_ = Gdiplus::InterpolationModeHighQualityBilinear;
};

}  // namespace glimwell
