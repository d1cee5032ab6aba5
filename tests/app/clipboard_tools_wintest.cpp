// Putting a picture on the clipboard: one CF_BITMAP of the picture's size on success; the
// clipboard untouched for empty bytes, bytes that are not a picture, and a clipboard held open
// elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win_handles.h"
#include "app/clipboard_tools_win.h"
#include "platform/screen_snapshot_win.h"

namespace glimwell {
namespace {

// Opens the clipboard with no owner window and empties it, then copies the text with its
// terminating null into movable global memory. For "keep" that is (4 + 1) * 2 = 10 bytes.
void PutText(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    {
        ScopedGlobalLock lock(memory);
        std::memcpy(lock.Data(), text.c_str(), bytes);
    }
    // Once SetClipboardData succeeds, the system owns the memory. Only a refused handle is still
    // ours to free.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    CloseClipboard();
}

// Returns a marker when the clipboard cannot be opened, so an expected "keep" fails instead of
// matching by chance. Returns an empty string when no CF_UNICODETEXT is present.
std::wstring ClipboardText() {
    if (!OpenClipboard(nullptr)) return L"<not open>";
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        ScopedGlobalLock lock(data);
        if (lock.Data()) text = static_cast<const wchar_t*>(lock.Data());
    }
    CloseClipboard();
    return text;
}

TEST(ClipboardToolsTest, PutsScreenSnapshotAsOneBitmap) {
    // Text is put first so the check on CF_UNICODETEXT below shows that the picture replaced the
    // clipboard's earlier contents.
    PutText(L"earlier");
    const Bytes snapshot = TakeScreenSnapshot();
    ASSERT_FALSE(snapshot.empty());
    EXPECT_TRUE(ClipboardTools().PutPictureOnClipboard(snapshot));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // The bitmap is described while the clipboard is open, and the clipboard is closed before any
    // ASSERT. A failing ASSERT returns from the test and would otherwise leave the clipboard open
    // for the tests after it.
    const auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP info{};
    const bool described = bitmap && GetObjectW(bitmap, sizeof info, &info) == sizeof info;
    CloseClipboard();
    ASSERT_TRUE(described);
    EXPECT_EQ(info.bmWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(info.bmHeight, GetSystemMetrics(SM_CYSCREEN));
}

TEST(ClipboardToolsTest, TheOwnerWindowOpensTheClipboard) {
    // A 1 x 1 STATIC window serves as owner. GetClipboardOwner returning it shows the clipboard
    // was opened with the window passed in.
    HWND owner = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(ClipboardTools().PutPictureOnClipboard(TakeScreenSnapshot(), owner));
    EXPECT_EQ(GetClipboardOwner(), owner);
    DestroyWindow(owner);
}

TEST(ClipboardToolsTest, FailuresLeaveTheClipboardAlone) {
    const Bytes snapshot = TakeScreenSnapshot();
    const Bytes notAPicture(5000, 0x42);
    // A null pointer stands for empty bytes (a default ByteView), and the 5000 bytes of 0x42 are
    // not a picture. Each round puts "keep" afresh, which must survive the refused put.
    for (const Bytes* bytes : {static_cast<const Bytes*>(nullptr), &notAPicture}) {
        PutText(L"keep");
        EXPECT_FALSE(ClipboardTools().PutPictureOnClipboard(bytes ? ByteView(*bytes) : ByteView()));
        EXPECT_EQ(ClipboardText(), L"keep");
    }

    // Another thread holds the clipboard open meanwhile.
    PutText(L"keep");
    // Manual-reset events that start unsignalled. The holder sets `opened` after trying to open
    // the clipboard, and keeps it open until `release`. Every wait is capped at 10000 ms so a
    // stuck thread cannot hang the test.
    ScopedKernelHandle opened(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedKernelHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        const bool open = OpenClipboard(owner);
        SetEvent(opened.Get());
        WaitForSingleObject(release.Get(), 10000);
        // Closes only what it managed to open.
        if (open) CloseClipboard();
        DestroyWindow(owner);
    });
    WaitForSingleObject(opened.Get(), 10000);
    EXPECT_FALSE(ClipboardTools().PutPictureOnClipboard(snapshot));
    SetEvent(release.Get());
    holder.join();
    // The holder has closed the clipboard by now, so this open succeeds and sees the untouched
    // text.
    EXPECT_EQ(ClipboardText(), L"keep");
}

TEST(ClipboardToolsTest, PictureBytesToBitmapKeepsThePictureSize) {
    // A 3 x 2 24-bit BMP file.
    Bytes bmp = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    // 54 header bytes plus 2 rows of 12 bytes: each row holds 3 pixels of 3 bytes (9), padded to a
    // multiple of 4. That gives 78 bytes, with pixel data filled with 0x80.
    bmp.resize(54 + 2 * 12, 0x80);
    // The header bytes after the table's first 30 are zeroed rather than left at the 0x80 from the
    // resize.
    std::fill(bmp.begin() + 30, bmp.begin() + 54, 0);
    const ScopedBitmap bitmap = ClipboardTools().PictureBytesToBitmap(bmp);
    ASSERT_TRUE(bitmap);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    // 100 bytes of 1 are no picture, so the result is an empty bitmap.
    EXPECT_FALSE(ClipboardTools().PictureBytesToBitmap(Bytes(100, 1)));
}

}  // namespace
}  // namespace glimwell
