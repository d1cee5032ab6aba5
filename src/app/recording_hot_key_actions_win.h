// The two actions of the recording hot keys. They decide by the look of the menu "控制(&C)",
// which the recording controller keeps in step with the recording state, so a hot key runs
// exactly the command whose menu item the user could choose at that moment. The command is
// chosen when the key is pressed, even where the main window runs it later.
#pragma once

#include <windows.h>

#include "ui/menu_model_win.h"

namespace glimwell {

// While "停止录制(&S)" is shown: pause when "暂停录制(&R)" is shown, else resume. Idle: 0 (nothing).
UINT PauseHotKeyCommand(const MenuModel& menu);
// Start when "开始录制(&P)" is shown, else stop (which writes the recording file).
UINT StartStopHotKeyCommand(const MenuModel& menu);

}  // namespace glimwell
