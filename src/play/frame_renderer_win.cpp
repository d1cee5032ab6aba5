// FrameRenderer: GDI+ draws through the image helpers; the canvas subclass paints from the
// kept picture (a scaled clone of the painted area, or a plain BitBlt without stretch).
#include "play/frame_renderer_win.h"

#include <optional>

#include "play/record_selection.h"

namespace glimwell {

namespace {

// GDI+'s raw format identifiers of the three kinds a recording holds.
constexpr GUID kRawBmp = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kRawJpeg = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kRawPng = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

const GUID& RawFormatOf(ImageKind kind) {
    switch (kind) {
    case ImageKind::Png: return kRawPng;
    case ImageKind::Jpeg: return kRawJpeg;
    case ImageKind::Bmp: break;
    }
    return kRawBmp;
}

}  // namespace

bool LoadAdmittedImage(ImageWrapper& image, ByteView payload, const AdmittedImage& admitted) {
    return image.LoadExpected(payload, RawFormatOf(admitted.kind), admitted.width, admitted.height);
}

bool LoadRecordImage(ImageWrapper& image, ByteView payload) {
    const std::optional<AdmittedImage> admitted = AdmitImage(payload);
    if (!admitted) {
        image.Dispose();
        return false;
    }
    return LoadAdmittedImage(image, payload, *admitted);
}

bool FrameRenderer::Attach(HWND canvas, int pictureWidth, int pictureHeight, bool stretch,
                           Gdiplus::InterpolationMode mode) {
    if (Attached() || !canvas) return false;
    interpolation_ = mode;
    canvas_ = canvas;
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    stretch_ = stretch;
    canvasDc_ = ScopedGetDc(canvas);
    if (canvasDc_) pictureDc_.Reset(CreateCompatibleDC(canvasDc_.Get()));
    if (pictureDc_) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = pictureWidth;
        info.bmiHeader.biHeight = pictureHeight;  // bottom-up rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;  // zero-filled: black
        picture_.Reset(CreateDIBSection(canvasDc_.Get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    }
    if (picture_) pictureSelection_ = ScopedSelectObject(pictureDc_.Get(), picture_.Get());
    if (!pictureSelection_ || !link_.Install(canvas, *this)) {
        Detach();
        return false;
    }
    attributes_.Create();
    return true;
}

void FrameRenderer::Detach() {
    link_.Remove();
    pictureSelection_.Restore();
    picture_.Reset();
    pictureDc_.Reset();
    canvasDc_.Release();
    canvas_ = nullptr;
    pictureWidth_ = pictureHeight_ = 0;
}

void FrameRenderer::DrawFrame(ByteView frame) {
    if (!Attached() || frame.size() < RegionTrailer.size()) return;
    try {
        // Records that miss the picture, payloads the decoders must not see and whatever passes
        // the frame's budget are left out before anything is decoded.
        const std::vector<RecordToDraw> records = SelectRecordsToDraw(frame, pictureWidth_, pictureHeight_);
        if (records.empty()) return;
        RECT rect{};
        GetWindowRect(canvas_, &rect);
        FrameTargets targets;
        targets.scaleX = static_cast<float>(rect.right - rect.left) / static_cast<float>(pictureWidth_);
        targets.scaleY = static_cast<float>(rect.bottom - rect.top) / static_cast<float>(pictureHeight_);
        // One graphics object per surface serves the whole frame: making them is a good part of
        // what a small record costs.
        targets.canvas.FromHDC(canvasDc_.Get());
        targets.canvas.SetInterpolationMode(interpolation_);
        targets.picture.FromHDC(pictureDc_.Get());
        targets.picture.SetInterpolationMode(interpolation_);
        for (const RecordToDraw& record : records) DrawRecord(record, targets);
    } catch (const std::exception&) {
        // Out of memory for the list of records: the frame is skipped like an undecodable one.
    }
}

void FrameRenderer::DrawRecord(const RecordToDraw& record, FrameTargets& targets) {
    ImageWrapper image;
    if (!LoadAdmittedImage(image, record.record.payload, record.image)) return;
    const auto w = static_cast<float>(image.Width());
    const auto h = static_cast<float>(image.Height());
    const auto x = static_cast<float>(record.record.x);
    const auto y = static_cast<float>(record.record.y);
    if (stretch_)
        targets.canvas.DrawImageRectRect(image, x * targets.scaleX, y * targets.scaleY, w * targets.scaleX,
                                         h * targets.scaleY, 0, 0, w, h, attributes_);
    else
        targets.canvas.DrawImageRectRect(image, x, y, w, h, 0, 0, w, h, attributes_);
    targets.picture.DrawImageRectRect(image, x, y, w, h, 0, 0, w, h, attributes_);
    image.Dispose();
    // Each record shows at once, as it is drawn.
    GdiFlush();
}

void FrameRenderer::OnCanvasMessage(LinkMessage& m) {
    if (m.message == WM_NCDESTROY) {
        // The canvas goes away while attached: give everything back before its handle dies.
        Detach();
    } else if (m.message == WM_PAINT && Attached()) {
        Paint(m.window);
        m.Answer(0);
    }
}

void FrameRenderer::Paint(HWND window) {
    // BeginPaint and EndPaint only validate; drawing goes to the canvas DC held since Attach.
    ScopedPaint paint(window);
    const RECT area = paint.Area();
    if (stretch_) {
        RECT rect{};
        GetWindowRect(canvas_, &rect);
        const auto canvasWidth = static_cast<float>(rect.right - rect.left);
        const auto canvasHeight = static_cast<float>(rect.bottom - rect.top);
        if (canvasWidth > 0 && canvasHeight > 0) {
            const float srcX = area.left / canvasWidth * pictureWidth_;
            const float srcY = area.top / canvasHeight * pictureHeight_;
            const float srcWidth = (area.right - area.left) / canvasWidth * pictureWidth_;
            const float srcHeight = (area.bottom - area.top) / canvasHeight * pictureHeight_;
            GdiFlush();
            BitmapWrapper whole;
            BitmapWrapper part;
            if (whole.FromHBitmap(picture_.Get()) &&
                whole.CloneArea(srcX, srcY, srcWidth, srcHeight, PixelFormat24bppRGB, part)) {
                GraphicsWrapper graphics;
                graphics.FromHDC(canvasDc_.Get());
                graphics.SetInterpolationMode(interpolation_);
                graphics.DrawImageRectRect(part, static_cast<float>(area.left), static_cast<float>(area.top),
                                           static_cast<float>(area.right - area.left),
                                           static_cast<float>(area.bottom - area.top), 0, 0, srcWidth, srcHeight,
                                           attributes_);
            }
        }
    } else {
        BitBlt(canvasDc_.Get(), area.left, area.top, area.right - area.left, area.bottom - area.top, pictureDc_.Get(),
               area.left, area.top, SRCCOPY);
    }
    GdiFlush();
}

}  // namespace glimwell
