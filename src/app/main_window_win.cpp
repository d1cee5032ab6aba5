// MainWindow: creation handler, size handling, commands, tray events.
#include "app/main_window_win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

#include "app/about_window_win.h"
#include "app/current_frame_commands_win.h"
#include "app/export_window_win.h"
#include "app/main_window_layout_win.h"
#include "app/menu_commands.h"
#include "app/recording_hot_key_actions_win.h"
#include "app/resource_ids.h"
#include "app/skin_library_win.h"
#include "platform/bmp_bitmap_win.h"
#include "ui/canvas_win.h"
#include "ui/controls_win.h"
#include "ui/dpi_scale.h"
#include "platform/executable_folder_win.h"
#include "ui/message_box_win.h"
#include "ui/program_texts.h"
#include "platform/system_error_win.h"
#include "ui/wait_pumping_win.h"
#include "platform/wide_path.h"
#include "record/recording_folders_win.h"
#include "platform/screen_snapshot_win.h"

namespace glimwell {

namespace {

constexpr wchar_t kMainWindowClass[] = L"GlimwellMainWindow";
// The preview is shown only while the window is at least this tall (outer height, 96 DPI).
constexpr int kPreviewMinimumWindowHeight = 320;
// Pause before the first preview snapshot, so the newly shown window has settled.
constexpr unsigned kSnapshotDelayMs = 500;
// The tray menu opens 5 pixels left of and above the cursor.
constexpr int kTrayMenuOffset = 5;
// Posted at the end of the creation handler: run the commands chosen while it waited.
constexpr UINT kRunDeferredCommands = WM_APP + 1;

}  // namespace

MainWindow::MainWindow(MainWindowServices services, MainWindowHooks hooks)
    : services_(services), hooks_(std::move(hooks)) {}

MainWindow::~MainWindow() {
    player_.reset();
    recording_.reset();
    recordingTimer_.reset();
    Destroy();
}

bool MainWindow::Create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    bigIcon_.Reset(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_GLIMWELL), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
    smallIcon_.Reset(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_GLIMWELL), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
    if (!menu_.Build(MainWindowMenu(), {kTrayMenuCaption})) return false;
    const int dpi = SystemDpi();
    WindowOptions options;
    options.className = kMainWindowClass;
    options.caption = kMainCaption;
    options.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    options.x = ScaleForDpi(kMainWindowX, dpi);
    options.y = ScaleForDpi(kMainWindowY, dpi);
    options.width = ScaleForDpi(kMainWindowWidth, dpi);
    options.height = ScaleForDpi(kMainWindowHeight, dpi);
    options.icon = bigIcon_.Get();
    options.smallIcon = smallIcon_.Get();
    return CreateWindowFrom(options);
}

void MainWindow::FillDefaultHooks() {
    if (!hooks_.proposeFileName)
        hooks_.proposeFileName = [](const std::wstring& saveFolder) { return ProposeFileName(saveFolder); };
    if (!hooks_.takeSnapshot) hooks_.takeSnapshot = [] { return BitmapFromBmpFile(TakeScreenSnapshot()); };
    if (!hooks_.saveFrame) hooks_.saveFrame = [this] { SaveCurrentFrame(Handle()); };
    if (!hooks_.copyFrame && services_.clipboard)
        hooks_.copyFrame = [this] { CopyCurrentFrame(*services_.clipboard, Handle()); };
    if (!hooks_.browsePlayback) hooks_.browsePlayback = [this] { BrowsePlayback(); };
    if (!hooks_.startPlayback && services_.playback && services_.progressStrip)
        hooks_.startPlayback = [this] { StartPlayback(); };
    if (!hooks_.exportPlayback) hooks_.exportPlayback = [this] { ExportPlayback(); };
}

void MainWindow::BrowsePlayback() {
    CommonDialogs dialogs;
    dialogs.Configure(L"Glimwell文件(*.vx)|*.vx|所有文件(*.*)|*.*", settings_->SaveFolder());
    std::wstring path;
    if (dialogs.ShowFileDialog(Handle(), static_cast<int>(FileDialogMode::Open), path, L"打开播放文件"))
        SetControlText(layout_.Get(kPlayFileEdit), path);
    else if (const DWORD error = dialogs.LastDialogError())
        glimwell::ShowMessage(FileDialogFailureText(error), L"打开播放文件", MB_OK | MB_ICONERROR);
}

void MainWindow::StartPlayback() {
    PlaybackState& state = *services_.playback;
    if (player_ && player_->Exists()) {
        // One player at a time: it comes to the front and plays the new path from its next Play.
        if (IsIconic(player_->Handle())) ShowWindow(player_->Handle(), SW_RESTORE);
        SetForegroundWindow(player_->Handle());
        state.loaded = false;
    } else {
        player_.reset();
        PlayerOptions options;
        options.sound = DeviceSound;  // the recording's sound plays on the default playback device
        player_ = std::make_unique<PlayerWindow>(state, *services_.progressStrip, std::move(options));
        player_->onExport = [this] { ExportFromPlayer(); };
        if (!player_->Create()) {
            player_.reset();
            return;
        }
    }
    state.recordingPath = ControlText(layout_.Get(kPlayFileEdit));
}

// Asks where to save, then exports on a worker behind a progress window; the message names the
// size, or the reason and the path. A cancelled export says nothing: the user chose it.
void MainWindow::ExportPlayback() {
    const std::wstring source = ControlText(layout_.Get(kPlayFileEdit));
    if (source.empty()) {
        ShowMessage(L"请先选择要导出的录像文件。", kDefaultMessageTitle, MB_OK | MB_ICONINFORMATION);
        return;
    }
    ExportFile(Handle(), source, std::nullopt, L"导出录像");
}

void MainWindow::ExportFromPlayer() {
    if (!player_ || !player_->Exists()) return;
    const PlaybackState& state = *services_.playback;
    const std::wstring source = state.recordingPath;
    if (source.empty()) return;
    const std::optional<FrameSelection> selection = player_->Selection();
    if (!selection || state.framePeriod <= 0) {
        ExportFile(player_->Handle(), source, std::nullopt, L"导出整个录像");
        return;
    }
    // Without O the range runs to the recording's end, however many frames the index pass
    // has counted yet.
    TimeRange range = RangeOfFrames(selection->first, selection->last.value_or(selection->first), state.framePeriod);
    std::wstring end = ClockTimeText(range.toMs);
    if (!selection->last) {
        range.toMs = kOpenRangeEndMs;
        end = player_->CountFinal() ? ClockTimeText(player_->FramesKnown() * state.framePeriod) : L"结尾";
    }
    ExportFile(player_->Handle(), source, range, L"导出 " + ClockTimeText(range.fromMs) + L" – " + end);
}

void MainWindow::ExportFile(HWND owner, const std::wstring& source, const std::optional<TimeRange>& range,
                            const std::wstring& title) {
    CommonDialogs dialogs;
    dialogs.Configure(L"MP4 视频(*.mp4)|*.mp4|WebM 视频(*.webm)|*.webm|GIF 动画(*.gif)|*.gif", settings_->SaveFolder(),
                      std::wstring(L"mp4"));
    std::wstring target;
    if (!dialogs.ShowFileDialog(owner, static_cast<int>(FileDialogMode::Save), target, title)) return;
    std::error_code ec;
    ExportWindow window;
    ExportOptions options;
    options.range = range;
    const ExportResult result = window.Run(owner, WidePath(source), WidePath(target),
                                           std::filesystem::temp_directory_path(ec), options);
    if (result.outcome == ExportOutcome::Cancelled) return;
    ShowMessage(ExportMessage(result, WidePath(target)), kDefaultMessageTitle,
                MB_OK | (result.outcome == ExportOutcome::Done ? MB_ICONINFORMATION : MB_ICONERROR));
}

void MainWindow::ShowPreview(Bytes snapshot) {
    if (Canvas* canvas = layout_.CanvasOf(kPreviewCanvas)) canvas->SetBackground(BitmapFromBmpFile(snapshot));
}

MessageResult MainWindow::ShowMessage(std::wstring_view text, std::wstring_view title, UINT style) {
    return glimwell::ShowMessage(text, title, style);
}

bool MainWindow::OnCreate() {
    HWND window = Handle();
    FillDefaultHooks();
    if (!layout_.Build(window, MainWindowLayout()) || !menu_.AttachTo(window)) return false;
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));

    settings_ = std::make_unique<SettingsPanel>(layout_, services_.dialogs, window);
    settings_->proposeFileName = hooks_.proposeFileName;
    // The recording timer runs on every clock tick while the window sits hidden in the tray.
    recordingTimer_ = std::make_unique<WindowTimer>(window, kRecordingTimerId, WindowTimer::Coalescing::Exact);
    recording_ = std::make_unique<RecordingSession>(
        RecordingSession::Parts{*this, *this, services_.capturer, services_.tray, services_.recordingStandIn});
    // "退出(&E)" chosen while a recording was written or recovered ends the program once it is done.
    recording_->onWritten = [this] {
        if (exitAfterWriting_ && IsWindow(Handle())) DestroyWindow(Handle());
    };
    if (services_.hotKeys)
        hotKeyPage_ = std::make_unique<HotKeyPage>(
            layout_, window, *services_.hotKeys,
            [this](const HotKeyPress&) {
                if (const UINT command = PauseHotKeyCommand(menu_)) RunCommand(command);
            },
            [this](const HotKeyPress&) { RunCommand(StartStopHotKeyCommand(menu_)); });
    if (Canvas* canvas = layout_.CanvasOf(kPreviewCanvas)) {
        canvas->SetCursorShape(IDC_SIZEALL);
        // Dragging the preview: the system moves the canvas like a window by its caption,
        // and the frame around it clips it, so the user pans over the screen picture.
        canvas->onLeftButtonDown = [canvas](int, int) {
            ReleaseCapture();
            SendMessageW(canvas->Handle(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        };
    }

    // The rest of start-up, in order.
    AttachOptionalSkin();
    sizeLimits_.Install(window, {layout_.Scale(kMinimumWindowWidth), layout_.Scale(kMinimumWindowHeight)});
    composition_.SwitchOff();
    ShowWindow(window, SW_SHOW);
    SetDefaultFolders();
    if (hooks_.proposeFileName) settings_->SetFileName(hooks_.proposeFileName(settings_->SaveFolder()));
    PlacePreviewCanvas();
    WaitPumping(kSnapshotDelayMs);
    if (!IsWindow(window)) return true;  // ended while waiting
    if (hooks_.takeSnapshot)
        if (Canvas* canvas = layout_.CanvasOf(kPreviewCanvas)) canvas->SetBackground(hooks_.takeSnapshot());
    services_.tray.Create(window, [this](UINT mouseMessage) { OnTrayEvent(mouseMessage); }, kProgramTag);
    created_ = true;
    if (!deferred_.empty()) PostMessageW(window, kRunDeferredCommands, 0, 0);
    // Asked once the window is up and the message loop runs; a test's stand-in has nothing to recover.
    if (!services_.recordingStandIn) PostMessageW(window, kOfferRecoveryMessage, 0, 0);
    return true;
}

void MainWindow::SetDefaultFolders() {
    const std::wstring folder = ExecutableFolderText();
    settings_->SetCacheFolder(folder + L"\\TempFiles\\");
    settings_->SetSaveFolder(folder + L"\\SaveFiles\\");
}

void MainWindow::PlacePreviewCanvas() {
    if (HWND canvas = layout_.Get(kPreviewCanvas))
        SetWindowPos(canvas, nullptr, layout_.Scale(5), layout_.Scale(5), GetSystemMetrics(SM_CXSCREEN),
                     GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::OnSize(int clientWidth, int clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) return;  // minimised
    auto setWidth = [](HWND control, int width) {
        RECT place{};
        GetWindowRect(control, &place);
        SetWindowPos(control, nullptr, 0, 0, width, place.bottom - place.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    if (HWND tab = layout_.Get(kModeTab)) setWidth(tab, clientWidth - layout_.Scale(10));
    if (HWND tab = layout_.Get(kRecordTab)) setWidth(tab, clientWidth - layout_.Scale(20));
    HWND frame = layout_.Get(kPreviewFrame);
    if (!frame) return;
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    if (outer.bottom - outer.top >= layout_.Scale(kPreviewMinimumWindowHeight)) {
        RECT place{};
        GetWindowRect(frame, &place);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
        SetWindowPos(frame, nullptr, 0, 0, clientWidth - layout_.Scale(10),
                     clientHeight - place.top - layout_.Scale(5), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(frame, SW_SHOW);
    } else {
        ShowWindow(frame, SW_HIDE);
    }
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id == kRecordingTimerId && recording_) recording_->Tick();
}

void MainWindow::RunCommand(UINT command) {
    switch (command) {
    case kCommandSaveFrame:
        if (hooks_.saveFrame) hooks_.saveFrame();
        break;
    case kCommandCopyFrame:
        if (hooks_.copyFrame) hooks_.copyFrame();
        break;
    case kCommandMinimizeToTray:
        MinimizeToTray();
        break;
    case kCommandExit:
    case kCommandTrayExit:
        Exit();
        break;
    case kCommandStartRecording:
        recording_->Start();
        break;
    case kCommandStopRecording:
        recording_->Stop();
        break;
    case kCommandPauseRecording:
        recording_->Pause();
        break;
    case kCommandResumeRecording:
        recording_->Resume();
        break;
    case kCommandAbout:
        ShowAboutWindow(Handle());
        break;
    case kCommandContact:
        ShellExecuteW(Handle(), L"open", kContactPage, nullptr, nullptr, SW_SHOWNORMAL);
        break;
    case kCommandRestoreWindow:
        ShowWindow(Handle(), SW_SHOW);
        break;
    default:
        break;
    }
}

void MainWindow::OnCommand(int id, int notifyCode, HWND control) {
    // The dialog keys without a button of their own: Esc, and Enter where no button is the default.
    if ((id == IDOK || id == IDCANCEL) && !control) return;
    // A menu item or a button chosen while the creation handler waits would run inside it,
    // before the tray icon exists; it runs when creation has finished.
    if (!created_ && (!control || notifyCode == BN_CLICKED)) {
        deferred_.push_back({id, notifyCode, control});
        return;
    }
    if (!control) {  // a menu item
        RunCommand(static_cast<UINT>(id));
        return;
    }
    if (settings_ && settings_->HandleCommand(id, notifyCode)) return;
    if (hotKeyPage_ && hotKeyPage_->HandleCommand(id, notifyCode)) return;
    if (notifyCode != BN_CLICKED) return;
    if (id == layout_.IdOf(kBrowsePlayButton)) {
        if (hooks_.browsePlayback) hooks_.browsePlayback();
    } else if (id == layout_.IdOf(kStartPlayButton)) {
        if (hooks_.startPlayback) hooks_.startPlayback();
    } else if (id == layout_.IdOf(kExportButton)) {
        if (hooks_.exportPlayback) hooks_.exportPlayback();
    }
}

// Ends the program; a recording that runs or is paused is saved, discarded or kept going as
// the user answers, and a file being written is finished first.
void MainWindow::Exit() {
    if (recording_ && recording_->Busy()) {
        exitAfterWriting_ = true;
        return;
    }
    if (recording_ && recording_->State() != RecordingState::Idle) {
        const MessageResult answer = ShowMessage(L"正在录制。退出前是否保存本次录制？\r\n\r\n“是”：停止录制并生成录制文件后退出；"
                                                 L"“否”：放弃本次录制并退出；“取消”：继续录制。",
                                                 L"退出", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == MessageResult::Cancel) return;
        if (answer == MessageResult::No) recording_->DiscardAtFinish();
        exitAfterWriting_ = true;
        recording_->Stop();  // destroys the window once the file is written
        return;
    }
    DestroyWindow(Handle());
}

void MainWindow::NotifyWriteFailure() { PostMessageW(Handle(), kWriteFailedMessage, 0, 0); }

// The recording file's own messages and the end of the Windows session.
bool MainWindow::OnRecordingFileMessage(UINT message, WPARAM wParam, LRESULT& result) {
    switch (message) {
    case kWriteFailedMessage:
        if (recording_) recording_->OnWriteFailed();
        result = 0;
        return true;
    case kOfferRecoveryMessage:
        if (recording_) recording_->OfferRecovery();
        result = 0;
        return true;
    case WM_QUERYENDSESSION:
        result = TRUE;  // never hold the session up; the recording is written at WM_ENDSESSION
        return true;
    case WM_ENDSESSION:
        // The session ends: write without asking. What cannot be packed before the process is
        // ended stays in the temporary folder and is offered at the next start.
        if (wParam && recording_) recording_->EndQuietly();
        result = 0;
        return true;
    default:
        return false;
    }
}

void MainWindow::MinimizeToTray() {
    // Without the icon a hidden window could never be shown again: it is minimised instead.
    if (!services_.tray.Shown()) {
        ShowWindow(Handle(), SW_MINIMIZE);
        return;
    }
    ShowWindow(Handle(), SW_HIDE);
    glimwell::ShowMessage(L"已最小化到托盘！");
}

bool MainWindow::OnClose() {
    // The program goes on in the notification area, or minimised when the icon is missing.
    ShowWindow(Handle(), services_.tray.Shown() ? SW_HIDE : SW_MINIMIZE);
    return false;
}

bool MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    case kRunDeferredCommands: {
        std::vector<DeferredCommand> commands;
        commands.swap(deferred_);
        for (const DeferredCommand& command : commands) {
            if (!Exists()) break;
            if (command.control && !IsWindow(command.control)) continue;
            OnCommand(command.id, command.notifyCode, command.control);
        }
        result = 0;
        return true;
    }
    case DM_GETDEFID:
        if (const int id = DefaultButtonId()) {
            result = MAKELRESULT(id, DC_HASDEFID);
            return true;
        }
        result = 0;
        return true;
    case WM_ACTIVATE:
        // As a dialog does: the focus leaves with the window and comes back to the same control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(Handle(), focus)) lastFocus_ = focus;
        } else if (lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)) {
            SetFocus(lastFocus_);
            result = 0;
            return true;
        }
        return false;
    default:
        return OnRecordingFileMessage(message, wParam, result);
    }
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
    if (header.code == TCN_SELCHANGE && header.hwndFrom == layout_.Get(kRecordTab)) ShowReminderWithBasicPage();
    return 0;
}

void MainWindow::ShowReminderWithBasicPage() {
    if (HWND label = layout_.Get(kHotKeyReminderLabel))
        ShowWindow(label, TabCtrl_GetCurSel(layout_.Get(kRecordTab)) == kBasicPage ? SW_SHOW : SW_HIDE);
}

int MainWindow::DefaultButtonId() const {
    // A push button with the focus is pressed by Enter, as in a dialog.
    HWND focus = GetFocus();
    if (focus && IsChild(Handle(), focus) &&
        (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return GetDlgCtrlID(focus);
    const int page = TabCtrl_GetCurSel(layout_.Get(kModeTab));
    if (page == kPlaybackPage) return layout_.IdOf(kStartPlayButton);
    if (TabCtrl_GetCurSel(layout_.Get(kRecordTab)) == kHotKeyPage) return layout_.IdOf(kSetHotKeysButton);
    return 0;
}

void MainWindow::ShowNextPage(bool backwards) {
    HWND modeTab = layout_.Get(kModeTab);
    HWND recordTab = layout_.Get(kRecordTab);
    if (!modeTab || !recordTab || !IsWindowEnabled(modeTab)) return;
    // The pages in order: the three recording pages, then the playback page.
    const int recordPages = TabCtrl_GetItemCount(recordTab);
    const int count = recordPages + TabCtrl_GetItemCount(modeTab) - 1;
    int current = TabCtrl_GetCurSel(modeTab) == kRecordingPage ? TabCtrl_GetCurSel(recordTab) : recordPages;
    current = (current + (backwards ? count - 1 : 1)) % count;
    const bool recording = current < recordPages;
    TabCtrl_SetCurSel(modeTab, recording ? kRecordingPage : kPlaybackPage);
    ShowSelectedTabPage(modeTab);
    if (recording) {
        TabCtrl_SetCurSel(recordTab, current);
        ShowSelectedTabPage(recordTab);
        ShowReminderWithBasicPage();
    }
    if (HWND first = GetNextDlgTabItem(Handle(), recording ? recordTab : modeTab, FALSE)) SetFocus(first);
}

bool MainWindow::TranslatePlayerKey(const MSG& msg) {
    return player_ && player_->Exists() && player_->TranslateKey(msg);
}

bool MainWindow::TranslateDialogKey(MSG& msg) {
    HWND window = Handle();
    if (!window || (msg.hwnd != window && !IsChild(window, msg.hwnd))) return false;
    if (msg.message == WM_KEYDOWN && (GetKeyState(VK_CONTROL) & 0x8000) &&
        (msg.wParam == VK_TAB || msg.wParam == VK_NEXT || msg.wParam == VK_PRIOR)) {
        const bool backwards = msg.wParam == VK_PRIOR || (msg.wParam == VK_TAB && (GetKeyState(VK_SHIFT) & 0x8000));
        ShowNextPage(backwards);
        return true;
    }
    return IsDialogMessageW(window, &msg) != FALSE;
}

void MainWindow::OnDestroy() {
    if (recordingTimer_) recordingTimer_->SetPeriod(0);
    composition_.Restore();
    PostQuitMessage(0);
}

void MainWindow::OnTrayEvent(UINT mouseMessage) {
    if (mouseMessage == WM_LBUTTONDBLCLK) {
        ShowWindow(Handle(), SW_SHOW);
    } else if (mouseMessage == WM_RBUTTONDOWN) {
        ShowTrayMenu();
    }
}

void MainWindow::ShowTrayMenu() {
    HMENU popup = menu_.Popup(kTrayMenuCaption);
    if (!popup) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // Foreground first, and WM_NULL after, so the menu closes when the user clicks elsewhere.
    SetForegroundWindow(Handle());
    TrackPopupMenu(popup, TPM_RIGHTALIGN, cursor.x - kTrayMenuOffset, cursor.y - kTrayMenuOffset, 0, Handle(),
                   nullptr);
    PostMessageW(Handle(), WM_NULL, 0, 0);
}

// The look of the control menu and the settings in each recording state.
void MainWindow::ShowRecordingState(RecordingState state) {
    const bool idle = state == RecordingState::Idle;
    menu_.Show(kCommandStartRecording, idle);
    menu_.Show(kCommandStopRecording, !idle);
    menu_.Show(kCommandPauseRecording, state != RecordingState::Paused);
    menu_.Enable(kCommandPauseRecording, state == RecordingState::Recording);
    menu_.Show(kCommandResumeRecording, state == RecordingState::Paused);
    HWND tab = layout_.Get(kModeTab);
    if (!idle && IsChild(tab, GetFocus())) SetFocus(Handle());
    EnableWindow(tab, idle);
}

void MainWindow::SetRecordingTimer(unsigned milliseconds) {
    if (recordingTimer_) recordingTimer_->SetPeriod(milliseconds);
}

void MainWindow::ReportStartFailure(const Failure& failure) {
    ShowMessage(L"无法开始录制：" + ReasonText(failure.code), kDefaultMessageTitle, MB_OK | MB_ICONERROR);
}

void MainWindow::ReportTickFailure(TickFailure failure) {
    const std::wstring reason =
        failure == TickFailure::OutOfMemory ? SystemErrorText(ERROR_NOT_ENOUGH_MEMORY) : std::wstring(L"图像编码失败。");
    ShowMessage(L"录制中有一帧未能保存：" + reason + L"\r\n录制继续，下一帧重新记录整个屏幕。", kDefaultMessageTitle,
                MB_OK | MB_ICONWARNING);
}

RecordingSettings MainWindow::ReadRecordingSettings() const {
    RecordingSettings settings;
    settings.preset = settings_->CompressionPreset();
    settings.captureLayered = settings_->CaptureLayered();
    settings.highlightClicks = settings_->HighlightClicks();
    settings.recordSound = settings_->RecordSound();
    settings.recordSystemSound = settings_->RecordSystemSound();
    settings.stereoSound = settings_->StereoSound();
    settings.frameRate = settings_->FrameRate();
    return settings;
}

}  // namespace glimwell
