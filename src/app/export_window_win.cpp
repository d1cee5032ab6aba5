// The export progress window and its worker thread. The worker only posts messages to the
// window; the window is destroyed only after the worker has been joined.
#include "app/export_window_win.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace glimwell {

namespace {

// Progress values ride in the message parameters, so the worker never touches window state
// directly.
constexpr UINT kProgressMessage = WM_APP + 1;  // wParam frames done, lParam frames in all
constexpr UINT kDoneMessage = WM_APP + 2;
constexpr std::array<ControlRow, 3> kLayout = {{
    {.kind = ControlKind::TransparentLabel, .name = ExportWindow::kHintName, .x = 16, .y = 8, .width = 360,
     .height = 16, .text = L"正在读取录像..."},
    {.kind = ControlKind::ProgressBar, .name = ExportWindow::kBarName, .x = 16, .y = 28, .width = 360, .height = 21},
    {.kind = ControlKind::Button, .name = ExportWindow::kCancelName, .x = 296, .y = 60, .width = 80, .height = 26,
     .text = L"取消"},
}};

constexpr ProgressWindowLook kLook{
    .className = L"GlimwellExportWindow",
    .caption = ExportWindow::kCaption,
    .clientWidth = 392,
    .clientHeight = 96,
    .layout = kLayout,
    .hintName = ExportWindow::kHintName,
    .barName = ExportWindow::kBarName,
    .cancelName = ExportWindow::kCancelName,
};

}  // namespace

// A range of 1 gives the bar a non-zero range before the first progress message arrives.
ExportWindow::ExportWindow() : ProgressWindow(kLook) { SetRange(1); }

ExportWindow::~ExportWindow() {
    // Setting cancel_ before joining makes the progress callback return false, so a running export
    // stops instead of the join waiting for all of it.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

ExportResult ExportWindow::Run(HWND owner, std::filesystem::path source, std::filesystem::path target,
                               std::filesystem::path workFolder, ExportOptions options) {
    if (!Create(owner)) {
        result_.reason = L"无法打开导出窗口";
        return result_;
    }
    HWND window = Handle();
    // The worker copies the handle, paths and options and posts to the handle only, so it needs
    // nothing from Run's arguments once started.
    worker_ = std::thread([this, window, source = std::move(source), target = std::move(target),
                           workFolder = std::move(workFolder), options] {
        ExportResult result;
        try {
            // Returning false here is how a cancel reaches ExportRecording; cancel_ is read on
            // every progress report.
            result = ExportRecording(source, target, workFolder, options, [&](std::size_t done, std::size_t total) {
                PostMessageW(window, kProgressMessage, done, static_cast<LPARAM>(total));
                return !cancel_.load();
            });
        } catch (...) {
            result.outcome = ExportOutcome::Failed;
            result.reason = L"内存不足";
        }
        // Written on the worker thread; Run reads result_ only after the worker has been joined.
        result_ = std::move(result);
        PostMessageW(window, kDoneMessage, 0, 0);
    });
    RunModal(*this, owner);
    // On the usual path Finish has already joined the worker, so joinable is false here.
    if (worker_.joinable()) {  // the loop ended early (the program is quitting): stop the worker
        cancel_ = true;
        worker_.join();
    }
    return result_;
}

// The window closes when the worker has stopped.
void ExportWindow::OnCancel() {
    cancel_ = true;
    SetHint(L"正在取消...");
    DisableCancel();
}

bool ExportWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == kProgressMessage) {
        // Once cancelled, late progress messages are dropped, leaving the "正在取消..." hint in place.
        if (!cancel_) {
            const auto done = static_cast<std::size_t>(wParam);
            const auto total = static_cast<std::size_t>(lParam);
            if (total == 0) {  // the first pass still counts the frames
                SetHint(L"正在读取录像...");
                result = 0;
                return true;
            }
            // The bar takes int, so counts above INT_MAX are clamped rather than wrapped.
            SetRange(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
            SetProgress(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
            SetHint(L"正在导出第 " + std::to_wstring(done) + L" / " + std::to_wstring(total) + L" 帧...");
        }
        result = 0;
        return true;
    }
    if (message == kDoneMessage) {
        Finish();
        result = 0;
        return true;
    }
    return false;
}

void ExportWindow::Finish() {
    // The worker posted kDoneMessage as its last step, so this join waits only for the thread to
    // return before the window is destroyed.
    if (worker_.joinable()) worker_.join();
    Destroy();
}

}  // namespace glimwell
