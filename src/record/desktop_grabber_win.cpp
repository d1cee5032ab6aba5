// Opening and closing the work bitmap over the desktop's device context, following the input
// desktop, and the BitBlt copies of one capture tick.
#include "record/desktop_grabber_win.h"

namespace glimwell {
namespace {

// The failure of the step that just failed: the system's code, or `fallback` when the call set
// none (GetSystemMetrics and GetDC do not always), so that a failure never reads as success.
Failure StepFailure(DWORD fallback) {
    const DWORD code = GetLastError();
    return SystemFailure(static_cast<int>(code != ERROR_SUCCESS ? code : fallback), {});
}

}  // namespace

Failure DesktopGrabber::Open(bool captureLayered) {
    if (IsOpen()) return SystemFailure(ERROR_ALREADY_INITIALIZED, {});
    SetLastError(ERROR_SUCCESS);
    rasterOperation_ = captureLayered ? (SRCCOPY | CAPTUREBLT) : SRCCOPY;
    height_ = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    width_ = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    if (height_ <= 0 || width_ <= 0) return StepFailure(ERROR_NOT_READY);
    homeDesktop_ = desktops_.ThreadDesktop();
    desktopName_ = desktops_.NameOf(homeDesktop_);
    refusedName_.clear();
    if (!AcquireDesktopDc()) return StepFailure(ERROR_DC_NOT_FOUND);
    rowBytes_ = width_ * 4;

    memoryDc_.Reset(CreateCompatibleDC(desktopDc_->Get()));
    if (!memoryDc_) {
        const Failure failure = StepFailure(ERROR_DC_NOT_FOUND);
        Close();
        return failure;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = 2 * height_ + 1;  // positive: rows stored bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    workBitmap_.Reset(CreateDIBSection(memoryDc_.Get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!workBitmap_ || !pixels) {
        const Failure failure = StepFailure(ERROR_NOT_ENOUGH_MEMORY);
        Close();
        return failure;
    }
    workBitmapSelection_.emplace(memoryDc_.Get(), workBitmap_.Get());
    pixels_ = static_cast<std::uint8_t*>(pixels);
    return {};
}

void DesktopGrabber::Close() {
    // The bitmap must leave the memory DC before it can be deleted.
    workBitmapSelection_.reset();
    workBitmap_.Reset();
    pixels_ = nullptr;
    memoryDc_.Reset();
    desktopDc_.reset();
    // A desktop that a thread works on cannot be closed: the thread goes home first.
    if (movedTo_ && homeDesktop_) desktops_.MoveThreadTo(homeDesktop_);
    movedTo_.Reset();
}

bool DesktopGrabber::AcquireDesktopDc() {
    desktopDc_.emplace(desktops_.ScreenDc());
    if (*desktopDc_) return true;
    desktopDc_.reset();
    return false;
}

bool DesktopGrabber::FollowInputDesktop() {
    ScopedDesktop input = desktops_.OpenInputDesktop();
    if (!input) return false;
    const std::wstring name = desktops_.NameOf(input.Get());
    if (name == desktopName_) return desktopDc_.has_value();
    if (name == refusedName_) return false;
    if (!desktops_.MoveThreadTo(input.Get())) {
        refusedName_ = name;
        return false;
    }
    // The thread has left the desktop it was moved to before, if any, which can now be closed.
    movedTo_ = std::move(input);
    desktopName_ = name;
    refusedName_.clear();
    desktopDc_.reset();
    return AcquireDesktopDc();
}

void DesktopGrabber::GrabSampleRows(std::int32_t firstRow, std::int32_t step) {
    if (!IsOpen() || !desktopDc_ || step <= 0) return;
    for (std::int32_t y = firstRow; y < height_; y += step)
        BitBlt(memoryDc_.Get(), 0, kReferenceTop + height_ + y, width_, 1, desktopDc_->Get(), 0, y, rasterOperation_);
}

void DesktopGrabber::GrabIntoReference(const PixelRect& rect) {
    if (!IsOpen() || !desktopDc_ || !rect.HasPixels()) return;
    BitBlt(memoryDc_.Get(), rect.left, kReferenceTop + rect.top, rect.Width(), rect.Height(), desktopDc_->Get(),
           rect.left, rect.top, rasterOperation_);
}

void DesktopGrabber::SaveUnder(const PixelRect& rect) { CopyWithin(rect, kReferenceTop, kReferenceTop + height_); }

void DesktopGrabber::RestoreUnder(const PixelRect& rect) { CopyWithin(rect, kReferenceTop + height_, kReferenceTop); }

void DesktopGrabber::CopyWithin(const PixelRect& rect, std::int32_t fromRow, std::int32_t toRow) {
    if (!IsOpen() || !rect.HasPixels()) return;
    BitBlt(memoryDc_.Get(), rect.left, toRow + rect.top, rect.Width(), rect.Height(), memoryDc_.Get(), rect.left,
           fromRow + rect.top, SRCCOPY);
}

void DesktopGrabber::DrawCursor(HCURSOR cursor, std::int32_t x, std::int32_t y) {
    if (!IsOpen() || !cursor) return;
    // Drawn at the image's own size: the same as DrawIcon for the 32 x 32 cursors of 96 DPI, and
    // whole for the larger cursors of higher resolutions.
    DrawIconEx(memoryDc_.Get(), x, kReferenceTop + y, cursor, 0, 0, 0, nullptr, DI_NORMAL);
}

PixelView DesktopGrabber::ViewFrom(std::int32_t bitmapRow) const {
    if (!pixels_) return {};
    // The bitmap is stored bottom-up: top-down row k starts at (2H - k) * rowBytes.
    const std::uint8_t* top = pixels_ + static_cast<std::size_t>(2 * height_ - bitmapRow) * static_cast<std::size_t>(rowBytes_);
    return {top, -static_cast<std::ptrdiff_t>(rowBytes_), width_, height_, 32};
}

}  // namespace glimwell
