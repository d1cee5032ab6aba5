// ExportWindow: the progress window of "导出...". It runs the export on a worker thread and
// shows the frames done in a progress bar; its "取消" button (or closing it) asks the worker to
// stop. The GUI thread keeps pumping messages throughout, so every window stays responsive.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "export/recording_exporter.h"
#include "ui/progress_window_win.h"

namespace glimwell {

class ExportWindow : public ProgressWindow {
public:
    static constexpr wchar_t kCaption[] = L"正在导出...";
    static constexpr wchar_t kBarName[] = L"进度条_导出";
    static constexpr wchar_t kHintName[] = L"标签_导出提示";
    static constexpr wchar_t kCancelName[] = L"按钮_取消导出";

    ExportWindow();
    // Stops and waits for a worker that is still running.
    ~ExportWindow() override;

    // Opens the window owned by `owner`, disables the owner and exports until done or cancelled;
    // returns the result when the window has closed.
    ExportResult Run(HWND owner, std::filesystem::path source, std::filesystem::path target,
                     std::filesystem::path workFolder, ExportOptions options);

protected:
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Finish();

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    ExportResult result_;
};

}  // namespace glimwell
