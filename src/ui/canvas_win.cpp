// Canvas control: off-screen picture, background, text output.
#include "ui/canvas_win.h"

#include <algorithm>
#include <utility>

namespace glimwell {

namespace {
constexpr wchar_t kCanvasClass[] = L"GlimwellCanvas";
}

// `extraStyle` is added to the child style; the control id goes in the menu handle's place, as
// child windows take it.
bool Canvas::Create(HWND parent, int id, int x, int y, int width, int height, DWORD extraStyle) {
    WindowOptions options;
    options.className = kCanvasClass;
    options.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | extraStyle;
    options.x = x;
    options.y = y;
    options.width = width;
    options.height = height;
    options.parent = parent;
    options.menuOrId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    options.background = nullptr;  // the buffer covers the whole client area
    return CreateWindowFrom(options);
}

bool Canvas::EnsureBuffer() {
    // The buffer is made lazily, on first drawing, at the client size then.
    if (bufferDc_) return true;
    RECT client{};
    if (Handle()) GetClientRect(Handle(), &client);
    // Kept at least 1 by 1, so a window with an empty client area, or no window yet, still gets a
    // buffer.
    MakeBuffer(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
    return static_cast<bool>(bufferDc_);
}

void Canvas::MakeBuffer(int width, int height) {
    ScopedGetDc screen(nullptr);
    ScopedMemoryDc dc(CreateCompatibleDC(screen.Get()));
    ScopedBitmap bitmap(CreateCompatibleBitmap(screen.Get(), width, height));
    // If either object cannot be made, the old buffer stays in use unchanged.
    if (!dc || !bitmap) return;
    ScopedSelectObject selection(dc.Get(), bitmap.Get());
    RECT all{0, 0, width, height};
    ScopedBrush fill(CreateSolidBrush(fill_));
    FillRect(dc.Get(), &all, fill.Get());
    if (background_) {
        ScopedMemoryDc source(CreateCompatibleDC(screen.Get()));
        ScopedSelectObject select(source.Get(), background_.Get());
        BITMAP info{};
        GetObjectW(background_.Get(), sizeof info, &info);
        // The background is copied at its own size to the top left corner, not stretched; outside
        // it the fill colour shows.
        BitBlt(dc.Get(), 0, 0, info.bmWidth, info.bmHeight, source.Get(), 0, 0, SRCCOPY);
    }
    // Keep what was drawn on the old buffer.
    if (bufferDc_) BitBlt(dc.Get(), 0, 0, bufferWidth_, bufferHeight_, bufferDc_.Get(), 0, 0, SRCCOPY);
    // The old buffer's selection is undone before its DC and bitmap are replaced by the new ones.
    bufferSelection_.Restore();
    bufferDc_ = std::move(dc);
    buffer_ = std::move(bitmap);
    bufferSelection_ = std::move(selection);
    bufferWidth_ = width;
    bufferHeight_ = height;
}

// Repaints the whole buffer with the fill and background, so any text drawn on it before is lost.
void Canvas::DrawBackground() {
    if (!EnsureBuffer()) return;
    RECT all{0, 0, bufferWidth_, bufferHeight_};
    ScopedBrush fill(CreateSolidBrush(fill_));
    FillRect(bufferDc_.Get(), &all, fill.Get());
    if (background_) {
        ScopedMemoryDc source(CreateCompatibleDC(bufferDc_.Get()));
        ScopedSelectObject select(source.Get(), background_.Get());
        BITMAP info{};
        GetObjectW(background_.Get(), sizeof info, &info);
        BitBlt(bufferDc_.Get(), 0, 0, info.bmWidth, info.bmHeight, source.Get(), 0, 0, SRCCOPY);
    }
    Refresh();
}

void Canvas::SetBackground(ScopedBitmap picture) {
    background_ = std::move(picture);
    DrawBackground();
}

void Canvas::SetFillColor(COLORREF color) {
    fill_ = color;
    // With no buffer yet, none is made just for the colour: painting then fills with fill_
    // directly.
    if (bufferDc_) DrawBackground();
    else Refresh();
}

void Canvas::SetTextPosition(int x, int y) { textPosition_ = {x, y}; }
void Canvas::SetTextColor(COLORREF color) { textColor_ = color; }
void Canvas::SetTextFont(HFONT font) { textFont_ = font; }

void Canvas::WriteText(std::wstring_view text) {
    if (text.empty() || !EnsureBuffer()) return;
    HDC dc = bufferDc_.Get();
    // Without a font set, the stock GUI font is used; the selection is undone when `font` leaves
    // scope.
    ScopedSelectObject font(dc, textFont_ ? static_cast<HGDIOBJ>(textFont_) : GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // The global function is named with :: because the member SetTextColor would hide it.
    const COLORREF oldColor = ::SetTextColor(dc, textColor_);
    TextOutW(dc, textPosition_.x, textPosition_.y, text.data(), static_cast<int>(text.size()));
    ::SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    Refresh();
}

void Canvas::Clear() { DrawBackground(); }

// May return null when no buffer could be made.
HDC Canvas::BufferDc() {
    EnsureBuffer();
    return bufferDc_.Get();
}

void Canvas::Refresh() {
    // FALSE: the background is not erased first, since the paint copies the buffer over the whole
    // area.
    if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

void Canvas::SetCursorShape(LPCWSTR systemCursor) { cursor_ = LoadCursorW(nullptr, systemCursor); }

void Canvas::OnSize(int clientWidth, int clientHeight) {
    // Only an existing buffer is remade, and a zero size, as when the window is minimised, is
    // ignored, so its picture is kept.
    if (bufferDc_ && clientWidth > 0 && clientHeight > 0 &&
        (clientWidth != bufferWidth_ || clientHeight != bufferHeight_))
        MakeBuffer(clientWidth, clientHeight);
}

void Canvas::OnPaint(HDC dc, const RECT& area) {
    if (!bufferDc_) {
        ScopedBrush fill(CreateSolidBrush(fill_));
        FillRect(dc, &area, fill.Get());
        return;
    }
    // Only the area that needs painting is copied, from the same place in the buffer.
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, bufferDc_.Get(), area.left,
           area.top, SRCCOPY);
}

void Canvas::OnLeftButtonDown(int x, int y) {
    if (onLeftButtonDown) onLeftButtonDown(x, y);
}

bool Canvas::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    // Only over the client area: elsewhere the message goes on to default handling, so the borders
    // keep their own cursors.
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor_);
        result = TRUE;
        return true;
    }
    if (message == WM_ERASEBKGND) {  // painting covers everything
        result = 1;
        return true;
    }
    return false;
}

}  // namespace glimwell
