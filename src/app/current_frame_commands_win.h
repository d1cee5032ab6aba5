// The commands "保存当前帧(&R)" and "复制当前帧到剪贴板(&C)": a fresh picture of the whole
// screen, taken when the command is chosen, saved as a BMP file or put on the clipboard.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_buffer.h"
#include "platform/file_moves.h"
#include "app/clipboard_tools_win.h"
#include "ui/common_dialogs_win.h"

namespace glimwell {

// What the commands ask of the user and the system; tests replace the parts they watch.
struct CurrentFrameUi {
    // The path the user chose in the save dialog configured on `dialogs`; empty when cancelled
    // (a dialog that failed has told the user why).
    std::function<std::optional<std::wstring>(CommonDialogs& dialogs, HWND owner)> chooseSavePath;
    // Tells the user that the picture could not be saved (path and reason in the text).
    std::function<void(std::wstring_view text, std::wstring_view title)> reportFailure;
    // The sound of a successful copy.
    std::function<void()> copiedSound;
    std::function<Bytes()> takeSnapshot;
    // The rename that puts the saved picture in place; the system's when none (tests fail it).
    const FileMoves* moves = nullptr;

    // Every part left empty gets the program's own: the save dialog, a message box,
    // MessageBeep(MB_ICONASTERISK) and the screen snapshot.
    CurrentFrameUi WithDefaults() const;
};

// Takes the snapshot before any dialog shows, asks for a file ("保存到", bitmap files first,
// default extension "Bmp") and writes the picture beside it, then renames it over the chosen
// file, so a write that fails (a full disk) leaves an old file of that name whole. An empty
// snapshot is refused with a message before any dialog or file; a file that cannot be written,
// or a dialog that failed, is reported with the path or the reason; a picture written whole
// whose rename failed stays under its temporary name, which the message gives.
void SaveCurrentFrame(HWND owner, const CurrentFrameUi& ui = {});

// Puts the snapshot on the clipboard as a bitmap, `owner` opening the clipboard; true (and
// the information sound) on success.
bool CopyCurrentFrame(const ClipboardTools& clipboard, HWND owner, const CurrentFrameUi& ui = {});

}  // namespace glimwell
