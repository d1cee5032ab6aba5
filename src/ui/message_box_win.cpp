// MessageBoxW without owner, task-modal.
#include "ui/message_box_win.h"

#include <string>

namespace glimwell {

MessageResult ShowMessage(std::wstring_view text, std::wstring_view title, UINT style) {
    // The views need not end in a null, so they are copied into strings whose c_str MessageBoxW
    // can read.
    const std::wstring textCopy(text);
    const std::wstring titleCopy(title);
    return MessageResultFromButton(MessageBoxW(nullptr, textCopy.c_str(), titleCopy.c_str(), style | MB_TASKMODAL));
}

}  // namespace glimwell
