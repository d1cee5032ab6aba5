// The GDI+ wrappers over the flat API.
#include "play/gdiplus_wrappers_win.h"

#include <utility>


namespace glimwell {

namespace flat = Gdiplus::DllExports;

namespace {

// GDI+'s raw format identifiers of the three kinds a recording holds.
constexpr GUID kRawBmp = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kRawJpeg = {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID kRawPng = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Each kind maps to its own GDI+ raw format; any value other than Png or Jpeg gives BMP.
const GUID& RawFormatOf(ImageKind kind) {
    switch (kind) {
    case ImageKind::Png: return kRawPng;
    case ImageKind::Jpeg: return kRawJpeg;
    case ImageKind::Bmp: break;
    }
    return kRawBmp;
}

// The status of the most recent tracked call, shared by every wrapper, so it reflects whichever
// wrapper called GDI+ last.
Gdiplus::Status lastStatus = Gdiplus::Ok;

// Records every status, success included, so LastGdiplusStatus after a successful call reports Ok.
bool Track(Gdiplus::Status status) {
    lastStatus = status;
    return status == Gdiplus::Ok;
}

}  // namespace

Gdiplus::Status LastGdiplusStatus() { return lastStatus; }

bool GraphicsWrapper::Delete() {
    if (!native_) return false;
    handle_ = nullptr;
    // Taking native_ by exchange makes a second Delete return false without calling GDI+.
    return Track(flat::GdipDeleteGraphics(std::exchange(native_, nullptr)));
}

bool GraphicsWrapper::FromHDC(HDC dc) {
    // Any graphics already held is deleted first, so the wrapper is empty if creation then fails.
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
    // Both DrawImageRectRect overloads end here. The two trailing nulls mean no abort callback and
    // no callback data.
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
    // The stream is released even when no image is held, so a stream from an earlier load does not
    // linger.
    stream_.Release();
    return ok;
}

bool ImageWrapper::LoadFromBytes(ByteView bytes) {
    const std::optional<AdmittedImage> admitted = AdmitImage(bytes);
    if (!admitted) {
        Dispose();
        // Refused bytes never reach GDI+; the wrapper is emptied and UnknownImageFormat becomes
        // the last status.
        return Track(Gdiplus::UnknownImageFormat);
    }
    return LoadAdmitted(bytes, *admitted);
}

bool ImageWrapper::LoadAdmitted(ByteView bytes, const AdmittedImage& admitted) {
    Dispose();  // the old image reads from the stream that Open would free
    IStream* stream = stream_.Open(bytes);
    // A stream that cannot be opened is reported as OutOfMemory.
    if (!stream) return Track(Gdiplus::OutOfMemory);
    Gdiplus::GpImage* image = nullptr;
    if (!Track(flat::GdipLoadImageFromStream(stream, &image))) {
        // No image holds the stream after a failed load, so it is freed here.
        stream_.Release();
        return false;
    }
    native_ = handle_ = image;
    // What GDI+ read must be what the header said: the same kind, no larger.
    GUID format{};
    UINT width = 0, height = 0;
    // These queries are compared directly rather than tracked, and they stop at the first
    // mismatch. A header claiming 800x600 whose image GDI+ reads as 1024x600 fails on width.
    const bool agrees = flat::GdipGetImageRawFormat(image, &format) == Gdiplus::Ok &&
                        IsEqualGUID(format, RawFormatOf(admitted.kind)) &&
                        flat::GdipGetImageWidth(image, &width) == Gdiplus::Ok && width <= admitted.width &&
                        flat::GdipGetImageHeight(image, &height) == Gdiplus::Ok && height <= admitted.height;
    if (!agrees) {
        Dispose();
        return Track(Gdiplus::UnknownImageFormat);
    }
    return true;
}

UINT ImageWrapper::Width() const {
    UINT width = 0;
    // Zero stands for failure, and also for an empty wrapper.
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

void BitmapWrapper::Adopt(Gdiplus::GpBitmap* bitmap) {
    // The held bitmap is disposed first, so a wrapper owns at most one.
    Dispose();
    native_ = handle_ = bitmap;
}

bool BitmapWrapper::FromHBitmap(HBITMAP bitmap, HPALETTE palette) {
    Gdiplus::GpBitmap* created = nullptr;
    // On failure, the bitmap already held is kept.
    if (!Track(flat::GdipCreateBitmapFromHBITMAP(bitmap, palette, &created))) return false;
    Adopt(created);
    return true;
}

bool BitmapWrapper::CloneArea(float x, float y, float width, float height, Gdiplus::PixelFormat format,
                              BitmapWrapper& target) const {
    Gdiplus::GpBitmap* clone = nullptr;
    // On failure, `target` is left as it was.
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
    // The new attributes are created before the old ones are disposed, so a failure keeps the
    // previous attributes.
    if (!Track(flat::GdipCreateImageAttributes(&attributes))) return false;
    Dispose();
    native_ = handle_ = attributes;
    return true;
}

}  // namespace glimwell
