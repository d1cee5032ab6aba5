// Recording settings panel handlers.
#include "app/settings_panel_win.h"

#include "app/main_window_layout_win.h"
#include "app/settings_rules.h"
#include "ui/controls_win.h"
#include "ui/message_box_win.h"

namespace glimwell {

namespace {
// Title shared by both notices of the duplicate check.
constexpr wchar_t kNoticeTitle[] = L"提示";
}

// No separator check is made: folder "C:\rec" and name "clip" give "C:\rec\clip.vx"; an empty name
// gives "C:\rec\.vx".
std::wstring DuplicateCheckPath(const std::wstring& saveFolder, const std::wstring& fileName) {
    return saveFolder + L"\\" + fileName + L".vx";
}

// A control counts as handled only with the notification it listens for; any other code from the
// same control, such as a focus change, returns false so the caller can process it.
bool SettingsPanel::HandleCommand(int id, int notifyCode) {
    if (id == layout_.IdOf(kCacheFolderButton) && notifyCode == BN_CLICKED) {
        ChooseFolder(true);
    } else if (id == layout_.IdOf(kSaveFolderButton) && notifyCode == BN_CLICKED) {
        ChooseFolder(false);
    } else if (id == layout_.IdOf(kFrameRateEdit) && notifyCode == EN_CHANGE) {
        KeepFrameRateInRange();
    } else if (id == layout_.IdOf(kDuplicateCheckButton) && notifyCode == BN_CLICKED) {
        CheckDuplicate();
    } else {
        return false;
    }
    return true;
}

// Both folder buttons share this handler; the flag picks the dialog title and which edit receives
// the result.
void SettingsPanel::ChooseFolder(bool cacheFolder) {
    const std::wstring chosen = dialogs_.BrowseForFolder(owner_, cacheFolder ? L"定位缓存文件夹位置" : L"定位保存文件夹位置",
                                                         false, true, true);
    if (chosen.empty()) return;  // cancelled: the folder stays
    SetControlText(Control(cacheFolder ? kCacheFolderEdit : kSaveFolderEdit), chosen);
}

// On each EN_CHANGE of the frame-rate edit: typing "30" makes FrameRateCorrection return "25",
// which is written back with a beep; that write raises EN_CHANGE again, finds 25 in range and
// stops.
void SettingsPanel::KeepFrameRateInRange() {
    HWND edit = Control(kFrameRateEdit);
    if (const auto corrected = FrameRateCorrection(ControlText(edit))) {
        // Setting the text comes back here once more, with a value in range.
        SetControlText(edit, *corrected);
        // Puts the caret after the corrected text, position 2 for "25", so further typing appends
        // to it.
        SendMessageW(edit, EM_SETSEL, corrected->size(), corrected->size());
        MessageBeep(MB_OK);
        if (onFrameRateCorrected) onFrameRateCorrected();
    }
}

void SettingsPanel::CheckDuplicate() {
    const std::wstring path = DuplicateCheckPath(SaveFolder(), FileName());
    // Any failure of GetFileAttributesW is taken as no file, so only an existing path leads to the
    // question.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ShowMessage(L"文件未存在，可以录制！", kNoticeTitle, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The name is replaced only on Yes and only when proposeFileName is set; otherwise it stays as
    // typed.
    if (ShowMessage(L"文件已存在,是否更新最新文件名？", kNoticeTitle, MB_YESNO | MB_ICONQUESTION) ==
            MessageResult::Yes &&
        proposeFileName)
        SetFileName(proposeFileName(SaveFolder()));
}


// Each getter reads the control at call time; the panel keeps no copies.
std::wstring SettingsPanel::FileName() const { return ControlText(Control(kFileNameEdit)); }
std::wstring SettingsPanel::CacheFolder() const { return ControlText(Control(kCacheFolderEdit)); }
std::wstring SettingsPanel::SaveFolder() const { return ControlText(Control(kSaveFolderEdit)); }
int SettingsPanel::FrameRate() const { return ControlInteger(Control(kFrameRateEdit)); }

std::int32_t SettingsPanel::CompressionPreset() const {
    std::int32_t preset = 0;
    // Every later check overwrites the earlier one, so if bitmap and JPEG both read checked the
    // result is 1.
    if (IsChecked(Control(kBitmapRadio))) preset = 3;
    if (IsChecked(Control(kPngRadio))) preset = 2;
    if (IsChecked(Control(kJpegRadio))) preset = 1;
    return preset;
}

bool SettingsPanel::CaptureLayered() const { return IsChecked(Control(kCaptureLayeredCheck)); }
bool SettingsPanel::HighlightClicks() const { return IsChecked(Control(kHighlightClicksCheck)); }
bool SettingsPanel::RecordSound() const { return IsChecked(Control(kRecordSoundCheck)); }
bool SettingsPanel::RecordSystemSound() const { return IsChecked(Control(kSystemSoundCheck)); }
bool SettingsPanel::StereoSound() const { return IsChecked(Control(kStereoCheck)); }
std::wstring SettingsPanel::OverlayX() const { return ControlText(Control(kOverlayXEdit)); }
std::wstring SettingsPanel::OverlayY() const { return ControlText(Control(kOverlayYEdit)); }
std::wstring SettingsPanel::OverlayText() const { return ControlText(Control(kOverlayTextEdit)); }

void SettingsPanel::SetFileName(const std::wstring& name) { SetControlText(Control(kFileNameEdit), name); }
void SettingsPanel::SetCacheFolder(const std::wstring& folder) { SetControlText(Control(kCacheFolderEdit), folder); }
void SettingsPanel::SetSaveFolder(const std::wstring& folder) { SetControlText(Control(kSaveFolderEdit), folder); }

}  // namespace glimwell
