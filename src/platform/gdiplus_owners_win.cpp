// The GDI+ owners over the flat API.
#include "platform/gdiplus_owners_win.h"

#include <utility>

namespace glimwell {

namespace flat = Gdiplus::DllExports;

namespace {

// Shared by every wrapper and never locked, which is why LastGdiplusStatus is for the GUI thread
// only.
Gdiplus::Status lastStatus = Gdiplus::Ok;

// Stores each status, success included, so LastGdiplusStatus reflects the latest tracked call.
bool Track(Gdiplus::Status status) {
    lastStatus = status;
    return status == Gdiplus::Ok;
}

}  // namespace

Gdiplus::Status LastGdiplusStatus() { return lastStatus; }

// With nothing owned it returns false and leaves the last status alone; exchange empties native_
// before GDI+ deletes it, so a second Delete does nothing.
bool GraphicsWrapper::Delete() {
    if (!native_) return false;
    handle_ = nullptr;
    return Track(flat::GdipDeleteGraphics(std::exchange(native_, nullptr)));
}

bool GraphicsWrapper::FromHDC(HDC dc) {
    // The old surface goes first, so a failed create leaves the wrapper empty rather than holding
    // the old one.
    Delete();
    Gdiplus::GpGraphics* graphics = nullptr;
    const bool ok = Track(flat::GdipCreateFromHDC(dc, &graphics));
    if (ok) native_ = handle_ = graphics;
    return ok;
}

bool GraphicsWrapper::SetInterpolationMode(Gdiplus::InterpolationMode mode) {
    return Track(flat::GdipSetInterpolationMode(handle_, mode));
}

bool GraphicsWrapper::Draw(Gdiplus::GpImage* image, float dstX, float dstY, float dstWidth, float dstHeight,
                           float srcX, float srcY, float srcWidth, float srcHeight,
                           const AttributesWrapper& attributes, Gdiplus::Unit unit) {
    // The two null arguments are GDI+'s abort callback and its data, so a draw cannot be stopped
    // midway.
    return Track(flat::GdipDrawImageRectRect(handle_, image, dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth,
                                             srcHeight, unit, attributes.GetHandle(), nullptr, nullptr));
}

bool GraphicsWrapper::DrawImageRectRect(const ImageWrapper& image, float dstX, float dstY, float dstWidth,
                                        float dstHeight, float srcX, float srcY, float srcWidth, float srcHeight,
                                        const AttributesWrapper& attributes, Gdiplus::Unit unit) {
    return Draw(image.GetHandle(), dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight, attributes, unit);
}

bool GraphicsWrapper::DrawImageRectRect(const BitmapWrapper& image, float dstX, float dstY, float dstWidth,
                                        float dstHeight, float srcX, float srcY, float srcWidth, float srcHeight,
                                        const AttributesWrapper& attributes, Gdiplus::Unit unit) {
    return Draw(image.GetHandle(), dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight, attributes, unit);
}

bool ImageWrapper::Dispose() {
    bool ok = false;
    if (native_) {
        handle_ = nullptr;
        ok = Track(flat::GdipDisposeImage(std::exchange(native_, nullptr)));
    }
    // The stream is released whether or not an image was owned, after the image that reads from it
    // is gone.
    stream_.Release();
    return ok;
}

bool ImageWrapper::LoadExpected(ByteView bytes, const GUID& format, UINT maxWidth, UINT maxHeight) {
    Dispose();  // the old image reads from the stream that Open would free
    IStream* stream = stream_.Open(bytes);
    if (!stream) return Track(Gdiplus::OutOfMemory);
    Gdiplus::GpImage* image = nullptr;
    // On a load failure the copied bytes are freed at once rather than waiting for the next
    // Dispose.
    if (!Track(flat::GdipLoadImageFromStream(stream, &image))) {
        stream_.Release();
        return false;
    }
    native_ = handle_ = image;
    // What GDI+ read must be what the caller expects: the same kind, no larger.
    GUID read{};
    UINT width = 0, height = 0;
    // Checks run in order and stop at the first failure; for example a PNG 5000 pixels wide with
    // maxWidth 4096 is rejected before its pixels decode.
    const bool agrees = flat::GdipGetImageRawFormat(image, &read) == Gdiplus::Ok && IsEqualGUID(read, format) &&
                        flat::GdipGetImageWidth(image, &width) == Gdiplus::Ok && width <= maxWidth &&
                        flat::GdipGetImageHeight(image, &height) == Gdiplus::Ok && height <= maxHeight;
    if (!agrees) {
        Dispose();
        // Any mismatch, even a size over the limit, reports UnknownImageFormat, replacing
        // Dispose's status.
        return Track(Gdiplus::UnknownImageFormat);
    }
    return true;
}

UINT ImageWrapper::Width() const {
    UINT width = 0;
    // Zero stands for a failed query as well as for an empty image.
    return Track(flat::GdipGetImageWidth(handle_, &width)) ? width : 0;
}

UINT ImageWrapper::Height() const {
    UINT height = 0;
    return Track(flat::GdipGetImageHeight(handle_, &height)) ? height : 0;
}

bool BitmapWrapper::Dispose() {
    if (!native_) return false;
    handle_ = nullptr;
    return Track(flat::GdipDisposeImage(std::exchange(native_, nullptr)));
}

// Takes ownership of `bitmap`, releasing what was owned before; native and handle then both point
// at it.
void BitmapWrapper::Adopt(Gdiplus::GpBitmap* bitmap) {
    Dispose();
    native_ = handle_ = bitmap;
}

bool BitmapWrapper::FromHBitmap(HBITMAP bitmap, HPALETTE palette) {
    Gdiplus::GpBitmap* created = nullptr;
    // Adopt runs only after a successful create, so on failure the old bitmap stays.
    if (!Track(flat::GdipCreateBitmapFromHBITMAP(bitmap, palette, &created))) return false;
    Adopt(created);
    return true;
}

bool BitmapWrapper::FromPixels(int width, int height, int stride, Gdiplus::PixelFormat format, void* pixels) {
    Gdiplus::GpBitmap* created = nullptr;
    if (!Track(flat::GdipCreateBitmapFromScan0(width, height, stride, format, static_cast<BYTE*>(pixels), &created)))
        return false;
    Adopt(created);
    return true;
}

bool BitmapWrapper::CloneArea(float x, float y, float width, float height, Gdiplus::PixelFormat format,
                              BitmapWrapper& target) const {
    Gdiplus::GpBitmap* clone = nullptr;
    // The clone is a new GDI+ bitmap that `target` owns; this bitmap keeps its own.
    if (!Track(flat::GdipCloneBitmapArea(x, y, width, height, format, handle_, &clone))) return false;
    target.Adopt(clone);
    return true;
}

bool AttributesWrapper::Dispose() {
    if (!native_) return false;
    handle_ = nullptr;
    return Track(flat::GdipDisposeImageAttributes(std::exchange(native_, nullptr)));
}

bool AttributesWrapper::Create() {
    Gdiplus::GpImageAttributes* attributes = nullptr;
    // Created before Dispose, so a failed create keeps the attributes already owned.
    if (!Track(flat::GdipCreateImageAttributes(&attributes))) return false;
    Dispose();
    native_ = handle_ = attributes;
    return true;
}

}  // namespace glimwell
