// Tray icon: the shell record, the procedure-chain link and the blink worker.
#include "app/tray_icon_win.h"

#include <algorithm>

namespace glimwell {

TrayIcon::TrayIcon(NotifyFunction notify)
    : notify_(notify ? std::move(notify)
                     : NotifyFunction([](DWORD message, const NOTIFYICONDATAW& data) {
                           return Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW*>(&data)) != FALSE;
                       })),
      stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TrayIcon::~TrayIcon() { EndWorker(); }

bool TrayIcon::Create(HWND window, EventFunction onEvent, std::wstring_view tip) {
    if (link_.Window() || !link_.Install(window, *this)) return false;
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // The wide record in its Windows 2000 form: the fields up to the balloon texts.
    data_.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data_.hWnd = window;
    data_.uID = kTrayIconId;
    data_.hIcon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    data_.uFlags = kTrayAddFlags;
    data_.uCallbackMessage = kTrayCallbackMessage;
    const std::size_t length = std::min(tip.size(), std::size(data_.szTip) - 1);
    tip.copy(data_.szTip, length);
    data_.szTip[length] = L'\0';
    onEvent_ = std::move(onEvent);
    shown_ = notify_(NIM_ADD, data_);
    return true;
}

// Every message goes on down the chain; the link only watches.
void TrayIcon::OnLinkMessage(LinkMessage& m) {
    if (m.message == kTrayCallbackMessage) {
        if (onEvent_) onEvent_(static_cast<UINT>(m.lParam));
    } else if (m.message == taskbarCreated_ && m.message != 0) {
        notify_(NIM_DELETE, data_);
        data_.uFlags = kTrayAddFlags;
        shown_ = notify_(NIM_ADD, data_);
    } else if (m.message == WM_DESTROY) {
        EndWorker();
        notify_(NIM_DELETE, data_);
        shown_ = false;
    }
}

void TrayIcon::StartBlink(int count) {
    EndWorker();
    ResetEvent(stopEvent_.Get());
    workerDone_ = false;
    worker_ = std::thread(&TrayIcon::Blink, this, count, data_, stopEvent_.Get());
}

void TrayIcon::StopBlink() { SetEvent(stopEvent_.Get()); }

void TrayIcon::EndWorker() {
    if (!worker_.joinable()) return;
    SetEvent(stopEvent_.Get());
    worker_.join();
}

// The worker has its own copy of the record, so the GUI thread's record is never written
// from two threads; both only ever send it to the shell.
void TrayIcon::Blink(int count, NOTIFYICONDATAW record, HANDLE stop) {
    const HICON icon = record.hIcon;
    record.uFlags = NIF_ICON;
    try {
        for (int step = 0;; ) {
            record.hIcon = step % 2 == 1 ? nullptr : icon;
            notify_(NIM_MODIFY, record);
            if (WaitForSingleObject(stop, kTrayBlinkStepMs) != WAIT_TIMEOUT) break;
            ++step;
            if (count > 0 && step > count) break;
        }
        record.hIcon = icon;
        notify_(NIM_MODIFY, record);
    } catch (...) {
    }
    workerDone_ = true;
}

}  // namespace glimwell
