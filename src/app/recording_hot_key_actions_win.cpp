// The hot keys' commands by the shown items of the control menu.
#include "app/recording_hot_key_actions_win.h"

#include "app/menu_commands.h"

namespace glimwell {

UINT PauseHotKeyCommand(const MenuModel& menu) {
    if (!menu.IsShown(kCommandStopRecording)) return 0;
    return menu.IsShown(kCommandPauseRecording) ? kCommandPauseRecording : kCommandResumeRecording;
}

UINT StartStopHotKeyCommand(const MenuModel& menu) {
    return menu.IsShown(kCommandStartRecording) ? kCommandStartRecording : kCommandStopRecording;
}

}  // namespace glimwell
