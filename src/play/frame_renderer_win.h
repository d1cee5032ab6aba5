// FrameRenderer: draws encoded frames onto the player's canvas, scaled to it, and into a kept
// 24-bit picture of the recorded screen at its own size; repaints of the canvas come from the
// kept picture alone. The canvas's messages reach the renderer through a link in the canvas's
// procedure chain.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include "platform/byte_buffer.h"
#include "platform/subclass_link_win.h"
#include "platform/win_handles.h"
#include "platform/gdiplus_owners_win.h"
#include "play/record_selection.h"

namespace glimwell {

// Loads a record's payload already admitted as `admitted` (AdmitImage): after GDI+ has read the
// header, its format must be the one the header named and its size no larger than the header
// claimed, or nothing is loaded.
bool LoadAdmittedImage(ImageWrapper& image, ByteView payload, const AdmittedImage& admitted);
// Admits and loads a payload: anything but a BMP, PNG or JPEG file within the pixel cap is
// refused before GDI+ sees it.
bool LoadRecordImage(ImageWrapper& image, ByteView payload);

class FrameRenderer {
public:
    FrameRenderer() = default;
    ~FrameRenderer() { Detach(); }
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Takes the canvas's DC, makes a new black picture of the given size and routes the
    // canvas's messages through CanvasProc. False, with nothing changed, when already attached
    // or the window is null; false, with nothing kept, when a GDI resource cannot be had.
    bool Attach(HWND canvas, int pictureWidth, int pictureHeight, bool stretch,
                Gdiplus::InterpolationMode mode = Gdiplus::InterpolationModeHighQualityBilinear);
    // Gives back the canvas's procedure and every GDI object; nothing when not attached.
    void Detach();
    // Draws each record of one frame on the canvas and into the picture. Frames shorter than a
    // trailer, records without the header marks, payloads that are not a recorder's BMP, PNG
    // or JPEG, rectangles that miss the picture and records past the frame's pixel budget draw
    // nothing; so one frame never takes long, whatever it holds.
    void DrawFrame(ByteView frame);

    bool Attached() const { return link_.Window() != nullptr; }
    // The memory DC that holds the kept picture (null when not attached).
    HDC PictureDc() const { return pictureDc_.Get(); }

private:
    void OnCanvasMessage(LinkMessage& m);
    void Paint(HWND window);
    // The canvas and the picture as one frame draws on them.
    struct FrameTargets {
        GraphicsWrapper canvas;
        GraphicsWrapper picture;
        float scaleX = 1;
        float scaleY = 1;
    };
    void DrawRecord(const RecordToDraw& record, FrameTargets& targets);

    // Released in reverse order: the picture leaves its DC before either goes.
    ScopedGetDc canvasDc_;
    ScopedMemoryDc pictureDc_;
    ScopedBitmap picture_;
    ScopedSelectObject pictureSelection_;
    SubclassLink<FrameRenderer, &FrameRenderer::OnCanvasMessage> link_;
    bool stretch_ = false;
    HWND canvas_ = nullptr;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    AttributesWrapper attributes_;
    Gdiplus::InterpolationMode interpolation_ = Gdiplus::InterpolationModeHighQualityBilinear;
};

}  // namespace glimwell
