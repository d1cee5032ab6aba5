// Save and copy of the current frame over ScreenSnapshot, CommonDialogs and ClipboardTools.
#include "app/current_frame_commands_win.h"


#include "export/output_file.h"
#include "ui/message_box_win.h"
#include "platform/failure.h"
#include "platform/system_error_win.h"
#include "platform/screen_snapshot_win.h"

namespace glimwell {

namespace {

constexpr wchar_t kBitmapFilter[] = L"位图文件(*.Bmp)|*.Bmp|所有文件(*.*)|*.*";
constexpr wchar_t kBitmapExtension[] = L"Bmp";
constexpr wchar_t kSaveDialogTitle[] = L"保存到";
constexpr int kSaveMode = 1;
constexpr wchar_t kSaveFailedTitle[] = L"保存失败";

std::optional<std::wstring> AskSavePath(CommonDialogs& dialogs, HWND owner) {
    std::wstring path;
    if (!dialogs.ShowFileDialog(owner, kSaveMode, path, std::wstring(kSaveDialogTitle))) {
        if (const DWORD error = dialogs.LastDialogError())
            ShowMessage(FileDialogFailureText(error), kSaveFailedTitle, MB_OK | MB_ICONERROR);
        return std::nullopt;
    }
    return path;
}

}  // namespace

CurrentFrameUi CurrentFrameUi::WithDefaults() const {
    CurrentFrameUi ui = *this;
    if (!ui.chooseSavePath) ui.chooseSavePath = AskSavePath;
    if (!ui.reportFailure)
        ui.reportFailure = [](std::wstring_view text, std::wstring_view title) {
            ShowMessage(text, title, MB_OK | MB_ICONERROR);
        };
    if (!ui.copiedSound) ui.copiedSound = [] { MessageBeep(MB_ICONASTERISK); };
    if (!ui.takeSnapshot) ui.takeSnapshot = TakeScreenSnapshot;
    return ui;
}

void SaveCurrentFrame(HWND owner, const CurrentFrameUi& given) {
    const CurrentFrameUi ui = given.WithDefaults();
    CommonDialogs dialogs;
    // Before the dialog, so the dialog is never part of the picture.
    const Bytes snapshot = ui.takeSnapshot();
    if (snapshot.empty()) {
        // Nothing to save: the chosen file would only be emptied.
        ui.reportFailure(L"无法取得屏幕图像，没有保存任何文件。", kSaveFailedTitle);
        return;
    }
    dialogs.Configure(kBitmapFilter, std::nullopt, std::wstring(kBitmapExtension));
    const std::optional<std::wstring> path = ui.chooseSavePath(dialogs, owner);
    if (!path) return;
    // Written beside the chosen file and renamed over it, as an export is: truncating an old
    // picture first would lose it to a write that then fails.
    OutputFile file(ui.moves ? *ui.moves : SystemFileMoves());
    if (file.Open(*path) && file.Write(snapshot) && file.Commit()) return;
    if (!file.KeptPath().empty()) {
        ui.reportFailure(L"图片已保存为“" + file.KeptPath().wstring() + L"”，但没能改名为“" + *path + L"”：" +
                             ReasonText(file.Error()),
                         kSaveFailedTitle);
        return;
    }
    file.Discard();
    ui.reportFailure(L"无法保存图片到文件“" + *path + L"”：" + ReasonText(file.Error()), kSaveFailedTitle);
}

bool CopyCurrentFrame(const ClipboardTools& clipboard, HWND owner, const CurrentFrameUi& given) {
    const CurrentFrameUi ui = given.WithDefaults();
    const bool copied = clipboard.PutPictureOnClipboard(ui.takeSnapshot(), owner);
    if (copied) ui.copiedSound();
    return copied;
}

}  // namespace glimwell
