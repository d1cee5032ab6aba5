// RAII owners for the Windows handles the program uses: one type per kind of release.
// None is copyable; Reset() may run twice (the second call does nothing); Detach() gives
// ownership away.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace glimwell {

// Generic owner of a handle value released by Traits::Close; Traits::Invalid() is "none".
template <typename Traits>
class ScopedHandle {
public:
    using Handle = typename Traits::Handle;

    ScopedHandle() = default;
    explicit ScopedHandle(Handle h) : handle_(h) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    // The moved-from owner is left holding Traits::Invalid(), so its destructor closes nothing.
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.Detach()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        // Closes what this object held before taking the other's handle; the self check keeps a
        // handle from being closed while it is still kept.
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    // The old handle is released before h is stored, so replacing a handle does not leave the old
    // one open; with no argument Reset just empties the owner.
    void Reset(Handle h = Traits::Invalid()) {
        if (handle_ != Traits::Invalid()) Traits::Close(handle_);
        handle_ = h;
    }
    // Hands the handle to the caller, who must then release it; the owner is left empty.
    Handle Detach() { return std::exchange(handle_, Traits::Invalid()); }
    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::Invalid(); }

private:
    Handle handle_ = Traits::Invalid();
};

// For kernel handles whose failure value is null.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseHandle(h); }
};
// CreateFile reports failure as INVALID_HANDLE_VALUE rather than null, so files have their own
// notion of none; a null HANDLE in a ScopedFile counts as held.
struct FileHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
// Bitmaps, brushes, fonts, pens and regions all go back through DeleteObject.
template <typename T>
struct GdiObjectTraits {
    using Handle = T;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};
// For contexts from CreateCompatibleDC, which are released by DeleteDC rather than ReleaseDC.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};
struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DestroyIcon(h); }
};
struct GlobalMemoryTraits {
    using Handle = HGLOBAL;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { GlobalFree(h); }
};
struct DesktopTraits {
    using Handle = HDESK;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseDesktop(h); }
};
struct ModuleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { FreeLibrary(h); }
};

using ScopedKernelHandle = ScopedHandle<KernelHandleTraits>;
using ScopedFile = ScopedHandle<FileHandleTraits>;
using ScopedBitmap = ScopedHandle<GdiObjectTraits<HBITMAP>>;
using ScopedBrush = ScopedHandle<GdiObjectTraits<HBRUSH>>;
using ScopedFont = ScopedHandle<GdiObjectTraits<HFONT>>;
using ScopedPen = ScopedHandle<GdiObjectTraits<HPEN>>;
using ScopedRegion = ScopedHandle<GdiObjectTraits<HRGN>>;
using ScopedMemoryDc = ScopedHandle<MemoryDcTraits>;
using ScopedIcon = ScopedHandle<IconTraits>;
using ScopedGlobal = ScopedHandle<GlobalMemoryTraits>;
using ScopedDesktop = ScopedHandle<DesktopTraits>;
using ScopedModule = ScopedHandle<ModuleTraits>;

// GetDC / ReleaseDC of a window (null: the whole screen).
class ScopedGetDc {
public:
    ScopedGetDc() = default;
    // The window is kept because ReleaseDC must be given the same window the context came from.
    explicit ScopedGetDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedGetDc() { Release(); }
    ScopedGetDc(const ScopedGetDc&) = delete;
    ScopedGetDc& operator=(const ScopedGetDc&) = delete;
    ScopedGetDc(ScopedGetDc&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), dc_(std::exchange(other.dc_, nullptr)) {}
    ScopedGetDc& operator=(ScopedGetDc&& other) noexcept {
        if (this != &other) {
            // Gives back the context this object held before taking over the other's.
            Release();
            window_ = std::exchange(other.window_, nullptr);
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }
    void Release() {
        // Clearing dc_ first makes a second Release do nothing.
        if (dc_) ReleaseDC(window_, std::exchange(dc_, nullptr));
    }
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

// SelectObject and, at the end of the scope (or at Restore), the previous object back.
class ScopedSelectObject {
public:
    ScopedSelectObject() = default;
    // previous_ holds what SelectObject returned: the object it replaced, or null or HGDI_ERROR
    // when the selection failed.
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelectObject() { Restore(); }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
    ScopedSelectObject(ScopedSelectObject&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
    ScopedSelectObject& operator=(ScopedSelectObject&& other) noexcept {
        if (this != &other) {
            Restore();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    void Restore() {
        // Only a real previous object is selected back; after a failed select, a move or an
        // earlier Restore there is nothing to do.
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
        previous_ = nullptr;
    }
    // False when the object could not be selected.
    explicit operator bool() const { return previous_ && previous_ != HGDI_ERROR; }

private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// BeginPaint / EndPaint.
class ScopedPaint {
public:
    // BeginPaint fills paint_, including the area to repaint that Area returns.
    explicit ScopedPaint(HWND window) : window_(window) { dc_ = BeginPaint(window, &paint_); }
    // EndPaint runs unconditionally in the destructor; the type can be neither moved nor copied,
    // so each construction is matched by exactly one EndPaint.
    ~ScopedPaint() { EndPaint(window_, &paint_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    HDC Dc() const { return dc_; }
    const RECT& Area() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// GlobalLock / GlobalUnlock.
class ScopedGlobalLock {
public:
    // A null handle is not locked, and Data() is then null.
    explicit ScopedGlobalLock(HGLOBAL memory) : memory_(memory), data_(memory ? GlobalLock(memory) : nullptr) {}
    ~ScopedGlobalLock() { Unlock(); }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;
    // Unlocks at most once per successful lock, whether called early or by the destructor.
    void Unlock() {
        if (data_) {
            GlobalUnlock(memory_);
            data_ = nullptr;
        }
    }
    void* Data() const { return data_; }

private:
    HGLOBAL memory_;
    void* data_;
};

// A COM interface pointer that releases its reference.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    void Reset() {
        // The pointer is cleared before Release is called, so the object never holds a reference
        // it has given up.
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    // For out-parameters: releases what is held and returns the slot.
    T** Put() {
        Reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// CoInitializeEx / CoUninitialize for the calling thread.
class ScopedComInit {
public:
    // SUCCEEDED also covers S_FALSE, returned when the thread was already initialised in this
    // mode; that call also needs its own CoUninitialize. A failure, such as a different apartment
    // mode, leaves ok_ false.
    ScopedComInit() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ScopedComInit() {
        if (ok_) CoUninitialize();
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;

private:
    // True when a CoUninitialize is owed.
    bool ok_;
};

}  // namespace glimwell
