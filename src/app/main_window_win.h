// MainWindow: the program's main window. It holds the recording and playback settings in a
// tab control, a preview picture of the screen, the recording timer and the menu bar with
// every command; the recordings themselves are its RecordingSession's. Closing it hides it in
// the notification area; only "退出(&E)" ends the program. Its creation handler completes the
// start-up of the program.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_composition_win.h"
#include "export/export_range.h"
#include "app/hot_key_page_win.h"
#include "app/hot_key_table_win.h"
#include "app/settings_panel_win.h"
#include "app/tray_icon_win.h"
#include "app/window_size_limits_win.h"
#include "platform/byte_buffer.h"
#include "ui/layout_win.h"
#include "ui/menu_model_win.h"
#include "ui/window_timer_win.h"
#include "ui/window_win.h"
#include "play/player_window_win.h"
#include "record/capture_source.h"
#include "record/recording_session_win.h"
#include "app/clipboard_tools_win.h"
#include "ui/common_dialogs_win.h"

namespace glimwell {

// The program-wide objects the main window works with; they outlive it.
struct MainWindowServices {
    TrayIcon& tray;
    CaptureSource& capturer;
    CommonDialogs& dialogs;
    HotKeyTable* hotKeys = nullptr;                // null: the hot-key page registers nothing
    const ClipboardTools* clipboard = nullptr;     // for "复制当前帧到剪贴板(&C)"
    PlaybackState* playback = nullptr;             // null: "开始播放" opens no player
    ProgressStrip* progressStrip = nullptr;        // the player's progress line
    RecordingFileStandIn* recordingStandIn = nullptr;  // tests: the recording file that touches no disk
};

// Replaceable work of the main window (tests put fakes here). Left empty, the first two are the
// program's own (the next free name in the save folder, the screen snapshot) and the commands
// are the window's own.
struct MainWindowHooks {
    // The next free file name ("录像" + n) in a save folder.
    std::function<std::wstring(const std::wstring& saveFolder)> proposeFileName;
    // A picture of the whole screen for the preview.
    std::function<ScopedBitmap()> takeSnapshot;
    // Menu and button commands.
    std::function<void()> saveFrame, copyFrame, browsePlayback, startPlayback;
    // "导出...": exports the recording named on the playback page.
    std::function<void()> exportPlayback;
};

class MainWindow : public Window, public RecordingFileWindow, public RecordingView {
public:
    MainWindow(MainWindowServices services, MainWindowHooks hooks);
    ~MainWindow() override;

    // Makes the window; it shows itself during creation. False when it cannot be made.
    bool Create();

    const Layout& Controls() const { return layout_; }
    MenuModel& Menu() { return menu_; }
    SettingsPanel& Settings() { return *settings_; }
    RecordingSession& Recording() { return *recording_; }
    HotKeyPage* HotKeys() { return hotKeyPage_.get(); }
    UINT RecordingTimerPeriod() const { return recordingTimer_ ? recordingTimer_->Period() : 0; }
    // The player opened by "开始播放"; null before the first one.
    PlayerWindow* Player() { return player_.get(); }
    // Runs a menu command as if it had been chosen.
    void RunCommand(UINT command);
    // Keyboard navigation as in a dialog (Tab, Shift+Tab, Enter on the default button, arrows
    // within a group, Ctrl+Tab to the next page): true when the message was used up. The
    // message loop calls it for every message before dispatching.
    bool TranslateDialogKey(MSG& msg);
    // The player's keys (play, pause, seek, speed, view) in the player and its control window,
    // before any control sees them; true when the player used the message.
    bool TranslatePlayerKey(const MSG& msg);

    static constexpr UINT_PTR kRecordingTimerId = 1;

    // What the recording session's file writer reads from and shows in the window.
    HWND OwnerWindow() const override { return Handle(); }
    std::wstring CacheFolderText() const override { return settings_->CacheFolder(); }
    std::wstring SaveFolderText() const override { return settings_->SaveFolder(); }
    std::wstring FileNameText() const override { return settings_->FileName(); }
    int FrameRate() const override { return settings_->FrameRate(); }
    std::wstring OverlayXText() const override { return settings_->OverlayX(); }
    std::wstring OverlayYText() const override { return settings_->OverlayY(); }
    std::wstring OverlayText() const override { return settings_->OverlayText(); }
    void SetFileNameText(const std::wstring& name) override { settings_->SetFileName(name); }
    void ShowPreview(Bytes snapshot) override;
    MessageResult ShowMessage(std::wstring_view text, std::wstring_view title, UINT style) override;
    void NotifyWriteFailure() override;

    // Posted when the frame spool's writer met a failure; posted once after creation for recovery.
    static constexpr UINT kWriteFailedMessage = WM_APP + 11;
    static constexpr UINT kOfferRecoveryMessage = WM_APP + 12;

    // What the recording session's controller reads from and shows in the window.
    RecordingSettings ReadRecordingSettings() const override;
    void ShowRecordingState(RecordingState state) override;
    void SetRecordingTimer(unsigned milliseconds) override;
    void ReportStartFailure(const Failure& failure) override;
    void ReportTickFailure(TickFailure failure) override;

protected:
    bool OnCreate() override;
    void OnSize(int clientWidth, int clientHeight) override;
    void OnTimer(UINT_PTR id) override;
    void OnCommand(int id, int notifyCode, HWND control) override;
    bool OnClose() override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    LRESULT OnNotify(const NMHDR& header) override;

private:
    void OnTrayEvent(UINT mouseMessage);
    void ShowTrayMenu();
    void MinimizeToTray();
    void SetDefaultFolders();
    void PlacePreviewCanvas();
    void FillDefaultHooks();
    void BrowsePlayback();
    void StartPlayback();
    void ExportPlayback();
    // "导出..." of the player: the marked range of the recording it plays, else all of it.
    void ExportFromPlayer();
    // Asks where to save (the dialog's title says what is exported), then exports behind the
    // progress window owned by `owner` and tells the result.
    void ExportFile(HWND owner, const std::wstring& source, const std::optional<TimeRange>& range,
                    const std::wstring& title);
    // The button that Enter presses on the page shown now; 0 for none.
    int DefaultButtonId() const;
    // "标签8" belongs to "基本设置": shown only while that page is selected.
    void ShowReminderWithBasicPage();
    // Ctrl+Tab: the next (or previous) settings page, the inner pages counted one by one.
    void ShowNextPage(bool backwards);
    // Commands chosen while the creation handler waits are run once it has finished.
    struct DeferredCommand {
        int id, notifyCode;
        HWND control;
    };
    bool OnRecordingFileMessage(UINT message, WPARAM wParam, LRESULT& result);
    void Exit();

    MainWindowServices services_;
    MainWindowHooks hooks_;
    Layout layout_;
    MenuModel menu_;
    WindowSizeLimits sizeLimits_;
    ScopedIcon bigIcon_;
    ScopedIcon smallIcon_;
    DesktopComposition composition_;
    std::unique_ptr<WindowTimer> recordingTimer_;
    std::unique_ptr<SettingsPanel> settings_;
    bool exitAfterWriting_ = false;  // "退出(&E)" chosen while the file was written
    std::unique_ptr<RecordingSession> recording_;
    std::unique_ptr<HotKeyPage> hotKeyPage_;
    std::unique_ptr<PlayerWindow> player_;
    bool created_ = false;
    std::vector<DeferredCommand> deferred_;
    HWND lastFocus_ = nullptr;  // the control that had the focus when the window was deactivated
};


}  // namespace glimwell
