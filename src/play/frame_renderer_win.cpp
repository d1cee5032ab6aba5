// FrameRenderer: the kept picture, applying decoded frames to it, and painting the canvas from
// it in either view; the canvas link also scrolls the 1:1 view.
#include "play/frame_renderer_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "format/record_selection.h"

namespace glimwell {

namespace {

// GDI+'s raw format identifiers of the three kinds a recording holds.
constexpr GUID kRawBmp = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kRawJpeg = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kRawPng = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Maps an admitted kind to the raw format GDI+ must report for it. Png and Jpeg return their own
// identifiers; Bmp, and any other value the switch does not name, falls through to the BMP
// identifier, so every call returns one of the three.
const GUID& RawFormatOf(ImageKind kind) {
    switch (kind) {
    case ImageKind::Png: return kRawPng;
    case ImageKind::Jpeg: return kRawJpeg;
    case ImageKind::Bmp: break;
    }
    return kRawBmp;
}

}  // namespace

// Passes the header's kind, width and height to the wrapper, which compares them with what GDI+
// reads after decoding the header itself.
bool LoadAdmittedImage(ImageWrapper& image, ByteView payload, const AdmittedImage& admitted) {
    return image.LoadExpected(payload, RawFormatOf(admitted.kind), admitted.width, admitted.height);
}

bool LoadRecordImage(ImageWrapper& image, ByteView payload) {
    const std::optional<AdmittedImage> admitted = AdmitImage(payload);
    // When the payload is refused, the image is disposed so that a picture loaded earlier cannot
    // stay in the wrapper and be drawn as if this payload had loaded.
    if (!admitted) {
        image.Dispose();
        return false;
    }
    return LoadAdmittedImage(image, payload, *admitted);
}

bool FrameRenderer::Attach(HWND canvas, int pictureWidth, int pictureHeight, bool stretch,
                           Gdiplus::InterpolationMode mode) {
    // Returns before any member changes, so a second Attach cannot lose the first canvas's DC,
    // picture or link.
    if (Attached() || !canvas) return false;
    interpolation_ = mode;
    canvas_ = canvas;
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    stretch_ = stretch;
    offsetX_ = offsetY_ = 0;
    canvasDc_ = ScopedGetDc(canvas);
    // Each later step runs only when the one before it succeeded. A failure at any step is caught
    // by the single check further down.
    if (canvasDc_) pictureDc_.Reset(CreateCompatibleDC(canvasDc_.Get()));
    if (pictureDc_) {
        // 32 bits, rows top-down: decoded rows are copied in as they are, and GDI blits this
        // layout fastest.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = pictureWidth;
        // A negative height asks for a top-down DIB, so row 0 is the picture's top row at
        // `pixels`. For example, a 1920x1080 picture is 1920 * 4 = 7680 bytes per row.
        info.bmiHeader.biHeight = -pictureHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;  // zero-filled: black
        picture_.Reset(CreateDIBSection(canvasDc_.Get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
        // pixels_ stays null when the section cannot be made, which the check below treats as
        // failure.
        pixels_ = picture_ ? static_cast<std::uint8_t*>(pixels) : nullptr;
    }
    // Selecting the bitmap into the memory DC lets BitBlt and StretchBlt read the picture from
    // pictureDc_. Detach restores the old object before the bitmap is deleted.
    if (picture_) pictureSelection_ = ScopedSelectObject(pictureDc_.Get(), picture_.Get());
    // Anything missing, or a link that cannot be installed, is undone through Detach. Attached()
    // asks the link, so it stays false after this.
    if (!pictureSelection_ || !pixels_ || !link_.Install(canvas, *this)) {
        Detach();
        return false;
    }
    // Only the GDI+ path of PaintScaled uses these attributes.
    attributes_.Create();
    // Clamps the offsets and sizes the bars for the new picture; in the scaled view it hides them.
    UpdateScrollBars();
    return true;
}

void FrameRenderer::Detach() {
    // IsWindow skips the scroll bar call when the canvas is already gone.
    if (canvas_ && IsWindow(canvas_)) {
        ShowScrollBar(canvas_, SB_BOTH, FALSE);
    }
    // The link goes first, so no canvas message reaches the renderer while its GDI objects are
    // being given back.
    link_.Remove();
    // The bitmap leaves the memory DC before it is deleted, and the DC goes after it. GDI cannot
    // delete a bitmap that is still selected into a DC.
    pictureSelection_.Restore();
    picture_.Reset();
    pixels_ = nullptr;
    pictureDc_.Reset();
    canvasDc_.Release();
    canvas_ = nullptr;
    pictureWidth_ = pictureHeight_ = 0;
    // A drag cut short by detaching must not scroll a later attachment.
    dragging_ = false;
}

PictureView FrameRenderer::Picture() const {
    if (!pixels_) return {};
    // The stride is width times kPictureBytesPerPixel with no padding; rows of a 32-bit DIB need
    // none, so this matches the section's layout.
    return PictureView{pixels_, pictureWidth_, pictureHeight_,
                       static_cast<std::size_t>(pictureWidth_) * kPictureBytesPerPixel};
}

void FrameRenderer::DrawFrame(ByteView frame) {
    if (!Attached() || frame.size() < RegionTrailer.size()) return;
    try {
        // Decodes on the calling thread. Decoding, applying and painting share one try block, so a
        // throw from any of them skips the rest of the frame.
        const DecodedFrame decoded = DecodeFrame(frame, 0, pictureWidth_, pictureHeight_);
        PaintPictureArea(Apply(decoded));
    } catch (const std::exception&) {
        // Out of memory for the frame's pixels: it is skipped like an undecodable one.
    }
}

PixelRect FrameRenderer::Apply(const DecodedFrame& frame) {
    if (!Attached()) return {};
    GdiFlush();  // GDI may still be reading the picture
    // A whole picture reports the full rectangle whatever ApplyDecodedFrame returns, so the whole
    // canvas is repainted.
    if (frame.wholePicture) {
        ApplyDecodedFrame(frame, Picture());
        return {0, 0, pictureWidth_, pictureHeight_};
    }
    return ApplyDecodedFrame(frame, Picture());
}

SIZE FrameRenderer::CanvasSize() const {
    RECT client{};
    GetClientRect(canvas_, &client);
    return {client.right - client.left, client.bottom - client.top};
}

void FrameRenderer::PaintPictureArea(const PixelRect& pictureArea, PaintQuality quality) {
    if (!Attached() || !pictureArea.HasPixels()) return;
    const SIZE canvas = CanvasSize();
    if (canvas.cx <= 0 || canvas.cy <= 0 || pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
    if (!stretch_) {
        // In the 1:1 view, picture pixel (x, y) sits at canvas (x - offsetX_, y - offsetY_). With
        // offset 100,50, picture area 100..200 x 50..80 maps to canvas 0..100 x 0..30, which is
        // clipped to the canvas before copying.
        RECT area{pictureArea.left - offsetX_, pictureArea.top - offsetY_, pictureArea.right - offsetX_,
                  pictureArea.bottom - offsetY_};
        RECT whole{0, 0, canvas.cx, canvas.cy};
        RECT visible{};
        if (IntersectRect(&visible, &area, &whole)) PaintCanvasArea(visible);
        return;
    }
    // The scaled filters read a pixel or two around each one: those are painted again too.
    constexpr int kFilterReach = 2;
    // For example, area 10..20 widens to 8..22, clamped to 0..pictureWidth_ and 0..pictureHeight_.
    const PixelRect source{std::max(pictureArea.left - kFilterReach, 0), std::max(pictureArea.top - kFilterReach, 0),
                           std::min(pictureArea.right + kFilterReach, pictureWidth_),
                           std::min(pictureArea.bottom + kFilterReach, pictureHeight_)};
    // With a 1920-wide picture on a 960-wide canvas, sx = 0.5. Picture edge 9 maps to lround(4.5)
    // = 5 both as one area's right edge and as the next area's left edge.
    const double sx = static_cast<double>(canvas.cx) / pictureWidth_;
    const double sy = static_cast<double>(canvas.cy) / pictureHeight_;
    // Every picture edge maps to one canvas position, whichever area is painted, so areas
    // painted apart meet without seams.
    const RECT target{static_cast<LONG>(std::lround(source.left * sx)), static_cast<LONG>(std::lround(source.top * sy)),
                      static_cast<LONG>(std::lround(source.right * sx)),
                      static_cast<LONG>(std::lround(source.bottom * sy))};
    PaintScaled(source, target, quality);
    // Flushes so the stretched pixels reach the canvas now, rather than waiting in GDI's batch.
    GdiFlush();
}

void FrameRenderer::PaintScaled(const PixelRect& source, const RECT& target, PaintQuality quality) {
    // Rounding can collapse a thin area to zero width on a small canvas; nothing is drawn then.
    if (target.right <= target.left || target.bottom <= target.top) return;
    // Fast always uses StretchBlt, even when GDI+ is the chosen scaler.
    if (quality == PaintQuality::Fast || scaler_ == FitScaler::Gdi) {
        SetStretchBltMode(canvasDc_.Get(), quality == PaintQuality::Fast ? COLORONCOLOR : HALFTONE);
        // Win32 asks for the brush origin to be reset after choosing HALFTONE mode.
        SetBrushOrgEx(canvasDc_.Get(), 0, 0, nullptr);
        StretchBlt(canvasDc_.Get(), target.left, target.top, target.right - target.left, target.bottom - target.top,
                   pictureDc_.Get(), source.left, source.top, source.Width(), source.Height(), SRCCOPY);
        return;
    }
    // Pending GDI work on the picture and canvas DCs is finished before GDI+ reads pixels_ and
    // draws on the canvas DC.
    GdiFlush();
    BitmapWrapper whole;
    // Wraps the whole DIB with its own stride on each call, then draws only `source` out of it.
    // PixelFormat32bppRGB ignores the fourth byte of each pixel.
    if (!whole.FromPixels(pictureWidth_, pictureHeight_, pictureWidth_ * static_cast<int>(kPictureBytesPerPixel),
                          PixelFormat32bppRGB, pixels_))
        return;
    GraphicsWrapper graphics;
    graphics.FromHDC(canvasDc_.Get());
    graphics.SetInterpolationMode(interpolation_);
    graphics.DrawImageRectRect(whole, static_cast<float>(target.left), static_cast<float>(target.top),
                               static_cast<float>(target.right - target.left),
                               static_cast<float>(target.bottom - target.top), static_cast<float>(source.left),
                               static_cast<float>(source.top), static_cast<float>(source.Width()),
                               static_cast<float>(source.Height()), attributes_);
}

// Paints a canvas area from the picture: the 1:1 view copies it, the scaled view paints the
// picture area behind it.
void FrameRenderer::PaintCanvasArea(RECT area) {
    if (!stretch_) {
        // The canvas beyond the picture's right and bottom edges (a canvas larger than it) is black.
        const LONG pictureRight = pictureWidth_ - offsetX_, pictureBottom = pictureHeight_ - offsetY_;
        const LONG right = std::min(area.right, pictureRight), bottom = std::min(area.bottom, pictureBottom);
        if (right > area.left && bottom > area.top)
            BitBlt(canvasDc_.Get(), area.left, area.top, right - area.left, bottom - area.top, pictureDc_.Get(),
                   area.left + offsetX_, area.top + offsetY_, SRCCOPY);
        if (area.right > right)
            PatBlt(canvasDc_.Get(), std::max(right, area.left), area.top, area.right - std::max(right, area.left),
                   area.bottom - area.top, BLACKNESS);
        if (area.bottom > bottom)
            PatBlt(canvasDc_.Get(), area.left, std::max(bottom, area.top), area.right - area.left,
                   area.bottom - std::max(bottom, area.top), BLACKNESS);
        GdiFlush();
        return;
    }
    const SIZE canvas = CanvasSize();
    if (canvas.cx <= 0 || canvas.cy <= 0) return;
    // This is the inverse of PaintPictureArea's scale. Floor on the left and top and ceil on the
    // right and bottom make the source cover every canvas pixel of the area. With a 1920-wide
    // picture on a 960-wide canvas, sx = 2 and canvas 5..7 becomes picture 10..14.
    const double sx = static_cast<double>(pictureWidth_) / canvas.cx;
    const double sy = static_cast<double>(pictureHeight_) / canvas.cy;
    const PixelRect source{static_cast<std::int32_t>(std::floor(area.left * sx)),
                           static_cast<std::int32_t>(std::floor(area.top * sy)),
                           static_cast<std::int32_t>(std::ceil(area.right * sx)),
                           static_cast<std::int32_t>(std::ceil(area.bottom * sy))};
    // Goes back through PaintPictureArea, which widens by the filter reach, so the painted area
    // may be a little larger than the invalid one.
    PaintPictureArea(source);
}

void FrameRenderer::SetFit(PictureFit fit) {
    // Any fit other than Window is the 1:1 view.
    const bool stretch = fit == PictureFit::Window;
    if (stretch == stretch_) return;
    stretch_ = stretch;
    UpdateScrollBars();
    // The canvas is invalidated without erasing, because WM_PAINT repaints every pixel, black
    // margins included.
    if (canvas_) InvalidateRect(canvas_, nullptr, FALSE);
}

void FrameRenderer::ScrollTo(int x, int y) {
    if (!Attached() || stretch_) return;
    const SIZE canvas = CanvasSize();
    // Offsets range from 0 to picture size minus canvas size, or only 0 when the canvas is larger.
    // A 1920-wide picture on an 800-wide canvas gives 0..1120.
    x = std::clamp(x, 0, std::max(0, pictureWidth_ - static_cast<int>(canvas.cx)));
    y = std::clamp(y, 0, std::max(0, pictureHeight_ - static_cast<int>(canvas.cy)));
    // When clamping leaves the offsets unchanged (a wheel turned at the top, for example), there
    // is no repaint.
    if (x == offsetX_ && y == offsetY_) return;
    offsetX_ = x;
    offsetY_ = y;
    UpdateScrollBars();
    InvalidateRect(canvas_, nullptr, FALSE);
}

// Scroll bars show in the 1:1 view while the picture is larger than the canvas.
void FrameRenderer::UpdateScrollBars() {
    if (!canvas_) return;
    if (stretch_) {
        ShowScrollBar(canvas_, SB_BOTH, FALSE);
        return;
    }
    // Showing the horizontal bar shortens the client area and can make the vertical bar needed, or
    // the other way round. The second pass reads the smaller client size and clamps again.
    for (int pass = 0; pass < 2; ++pass) {  // a bar that appears narrows the other side
        const SIZE canvas = CanvasSize();
        offsetX_ = std::clamp(offsetX_, 0, std::max(0, pictureWidth_ - static_cast<int>(canvas.cx)));
        offsetY_ = std::clamp(offsetY_, 0, std::max(0, pictureHeight_ - static_cast<int>(canvas.cy)));
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // With nMax as the last pixel and nPage as the canvas size, the bar's positions run
        // 0..picture - canvas, matching the clamp. A page covering the whole range hides the bar.
        info.nMax = pictureWidth_ - 1;
        info.nPage = static_cast<UINT>(std::max<LONG>(canvas.cx, 0));
        info.nPos = offsetX_;
        SetScrollInfo(canvas_, SB_HORZ, &info, TRUE);
        info.nMax = pictureHeight_ - 1;
        info.nPage = static_cast<UINT>(std::max<LONG>(canvas.cy, 0));
        info.nPos = offsetY_;
        SetScrollInfo(canvas_, SB_VERT, &info, TRUE);
    }
}

void FrameRenderer::OnCanvasMessage(LinkMessage& m) {
    switch (m.message) {
    case WM_NCDESTROY:
        // The canvas goes away while attached: give everything back before its handle dies.
        Detach();
        return;
    case WM_PAINT:
        if (!Attached()) return;
        Paint(m.window);
        m.Answer(0);
        return;
    case WM_SIZE:
        // A resize changes how far the picture can scroll.
        if (Attached() && !stretch_) UpdateScrollBars();
        return;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        if (!Attached() || stretch_) return;
        const bool horizontal = m.message == WM_HSCROLL;
        const SIZE canvas = CanvasSize();
        const int page = horizontal ? canvas.cx : canvas.cy;
        int position = horizontal ? offsetX_ : offsetY_;
        switch (LOWORD(m.wParam)) {
        // Line steps are 40 pixels.
        case SB_LINEUP: position -= 40; break;
        case SB_LINEDOWN: position += 40; break;
        case SB_PAGEUP: position -= page; break;
        case SB_PAGEDOWN: position += page; break;
        case SB_TOP: position = 0; break;
        // A position far past the end, which ScrollTo clamps to the last one.
        case SB_BOTTOM: position = INT_MAX / 2; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            // SIF_TRACKPOS gives the full 32-bit thumb position; wParam's high word carries only
            // 16 bits.
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(canvas_, horizontal ? SB_HORZ : SB_VERT, &info);
            position = info.nTrackPos;
            break;
        }
        default: break;
        }
        if (horizontal) ScrollTo(position, offsetY_);
        else ScrollTo(offsetX_, position);
        m.Answer(0);
        return;
    }
    case WM_MOUSEWHEEL:
        if (!Attached() || stretch_) return;
        // One notch (a delta of 120) scrolls 120 pixels, turning forward scrolls up, and a finer
        // delta of 60 scrolls 60 pixels.
        ScrollTo(offsetX_, offsetY_ - GET_WHEEL_DELTA_WPARAM(m.wParam) * 120 / WHEEL_DELTA);
        m.Answer(0);
        return;
    case WM_LBUTTONDOWN:
        if (!Attached() || stretch_) return;
        dragging_ = true;
        // Signed coordinates are used, since captured moves can come from left of or above the
        // canvas.
        dragFrom_ = {GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        SetCapture(m.window);
        return;
    case WM_MOUSEMOVE:
        if (dragging_) {
            const POINT now{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            // Moving the mouse 10 pixels right scrolls the view 10 pixels left, so the picture
            // follows the pointer.
            ScrollTo(offsetX_ - (now.x - dragFrom_.x), offsetY_ - (now.y - dragFrom_.y));
            // Resetting each move means every delta counts once, even when clamping absorbed part
            // of it.
            dragFrom_ = now;
        }
        return;
    case WM_LBUTTONUP:
    // Another window taking capture also ends the drag. Capture is released only on button up,
    // since on WM_CAPTURECHANGED it is already gone.
    case WM_CAPTURECHANGED:
        if (dragging_) {
            dragging_ = false;
            if (m.message == WM_LBUTTONUP) ReleaseCapture();
        }
        return;
    case WM_RBUTTONUP:
        // With no handler set, the right click is left unanswered.
        if (onContextMenu) {
            POINT point{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            // The handler gets screen coordinates, as a popup menu needs.
            ClientToScreen(m.window, &point);
            onContextMenu(point);
            m.Answer(0);
        }
        return;
    default:
        return;
    }
}

void FrameRenderer::Paint(HWND window) {
    // BeginPaint and EndPaint only validate; drawing goes to the canvas DC held since Attach.
    ScopedPaint paint(window);
    // Only the area BeginPaint reported as invalid is painted.
    PaintCanvasArea(paint.Area());
    GdiFlush();
}

}  // namespace glimwell
