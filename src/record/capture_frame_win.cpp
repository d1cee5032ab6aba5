// One tick of capture: sample rows of the screen, find the changed rectangles, grab them into
// the reference picture, then erase the cursor at its old place and draw it at its new one. The
// reference picture never holds the cursor; it is drawn only into the outgoing region. The
// regions go either to the encoder at once (CaptureFrame) or, copied, into a job for the
// encoding workers (CaptureJob).
#include <windows.h>

#include <cstring>

#include "record/change_detector.h"
#include "record/screen_capturer_win.h"

namespace glimwell {

void ScreenCapturer::ReadCursorShape(HCURSOR cursor) {
    // The shape of a cursor handle never changes, so the system is asked once per handle.
    if (!cursor || cursor == shapeHandle_) return;
    ICONINFO info{};
    if (!GetIconInfo(cursor, &info)) return;
    shapeHandle_ = cursor;
    cursorHotSpot_ = {static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
    BITMAP image{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof image, &image)) {
        cursorSide_ = {CursorSquareSide(image.bmWidth), CursorSquareSide(image.bmHeight)};
    } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof image, &image)) {
        // A monochrome cursor's mask holds the AND and the XOR image one above the other.
        cursorSide_ = {CursorSquareSide(image.bmWidth), CursorSquareSide(image.bmHeight / 2)};
    }
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
}

Bytes ScreenCapturer::CaptureFrame() {
    ResetOutput();
    CaptureRegions([this](const PixelRect& region) { EncodeRegion(region); });
    return output_;
}

FrameJob ScreenCapturer::CaptureJob() {
    FrameJob job;
    CaptureRegions([this, &job](const PixelRect& region) {
        const PixelRect inside{std::max(region.left, 0), std::max(region.top, 0), std::min(region.right, width_),
                               std::min(region.bottom, height_)};
        if (!inside.HasPixels() || bitsPerPixel_ != 32) return;
        RegionPixels pixels{inside.left, inside.top, inside.Width(), inside.Height(), {}};
        const PixelView source = ReferenceView().Part(inside.left, inside.top, inside.Width(), inside.Height());
        const std::size_t rowBytes = source.RowBytes();
        pixels.bgrx.resize(rowBytes * static_cast<std::size_t>(inside.Height()));
        for (std::int32_t y = 0; y < inside.Height(); ++y)
            std::memcpy(pixels.bgrx.data() + rowBytes * static_cast<std::size_t>(y), source.Row(y), rowBytes);
        job.regions.push_back(std::move(pixels));
    });
    return job;
}

void ScreenCapturer::CaptureRegions(const std::function<void(const PixelRect&)>& emit) {
    const std::int32_t firstRow = DrawFirstRow(rowStep_);
    if (!setUp_) return;
    FollowInputDesktop();

    for (std::int32_t y = firstRow; y < height_; y += rowStep_) GrabScreen({0, y, width_, y + 1}, 0, y + height_ + 1);
    GdiFlush();

    // The sampled rows are compared where they lie in the work bitmap, without copies.
    const PixelView reference = ReferenceView();
    const PixelView samples{reference.Row(height_), reference.stride, width_, height_, bitsPerPixel_};
    std::vector<PixelRect> regions = ChangeDetector(rowStep_).Find(firstRow, samples, reference);
    if (wholeScreenNext_) {
        regions.assign(1, PixelRect{0, 0, width_, height_});
        wholeScreenNext_ = false;
    }

    CURSORINFO cursorInfo{};
    cursorInfo.cbSize = sizeof cursorInfo;
    GetCursorInfo(&cursorInfo);
    ReadCursorShape(cursorInfo.hCursor);
    currentCursor_ = {cursorInfo.ptScreenPos.x - cursorHotSpot_.x, cursorInfo.ptScreenPos.y - cursorHotSpot_.y,
                      cursorSide_.x, cursorSide_.y};
    const CursorSquare now = currentCursor_;
    const CursorSquare last = lastCursor_;

    bool oldCursorCovered = false;
    bool newCursorPaintedOver = false;
    for (const PixelRect& region : regions) {
        if (SquareInside(last, region)) oldCursorCovered = true;
        if (SquareOverlaps(now, region)) newCursorPaintedOver = true;
        if (region.HasPixels()) GrabScreen(region, region.left, region.top + 1);
    }
    GdiFlush();

    for (const PixelRect& region : regions) emit(region);

    // A different place, or a different square size at the same place, leaves the old cursor
    // behind in the player's picture unless a region already covered it.
    const bool moved = !(last == now);
    if (!oldCursorCovered && moved) {
        const PixelRect erase = CursorRegion(last, width_, height_, bitsPerPixel_);
        if (erase.HasPixels()) {
            GrabScreen(erase, erase.left, erase.top + 1);
            GdiFlush();
            emit(erase);
        }
    }

    if (newCursorPaintedOver || moved || cursorInfo.hCursor != lastCursorHandle_) {
        // The background under the square is parked in the sample area while the cursor is drawn
        // into the reference picture for one region, then put back.
        const PixelRect square = CursorRegion(now, width_, height_, bitsPerPixel_);
        HDC memory = memoryDc_.Get();
        if (square.HasPixels())
            BitBlt(memory, square.left, square.top + height_ + 1, square.Width(), square.Height(), memory, square.left,
                   square.top + 1, SRCCOPY);
        // Drawn at the image's own size: the same as DrawIcon for the 32 x 32 cursors of 96 DPI,
        // and whole for the larger cursors of higher resolutions.
        if (cursorInfo.hCursor) DrawIconEx(memory, now.x, now.y + 1, cursorInfo.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
        GdiFlush();
        lastCursor_ = now;
        lastCursorHandle_ = cursorInfo.hCursor;
        emit(square);
        if (square.HasPixels())
            BitBlt(memory, square.left, square.top + 1, square.Width(), square.Height(), memory, square.left,
                   square.top + height_ + 1, SRCCOPY);
        GdiFlush();
    }
}

}  // namespace glimwell
