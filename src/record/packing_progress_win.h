// The look of the window that the recording file writer shows while it writes and packs a
// recording: a hint label over a progress bar, no cancel button, and no Close.
#pragma once

#include <array>

#include "ui/progress_window_win.h"

namespace glimwell {

inline constexpr wchar_t kPackingCaption[] = L"正在生成录制文件...";

inline constexpr std::array<ControlRow, 2> kPackingLayout = {{
    {.kind = ControlKind::ProgressBar, .name = L"进度条", .x = 16, .y = 19, .width = 360, .height = 21},
    {.kind = ControlKind::TransparentLabel, .name = L"标签_提示", .x = 8, .y = 0, .width = 296, .height = 16,
     .text = L"准备生成..."},
}};

inline constexpr ProgressWindowLook kPackingProgressLook{
    .className = L"GlimwellProgressWindow",
    .caption = kPackingCaption,
    .clientWidth = 392,
    .clientHeight = 65,
    .layout = kPackingLayout,
    .hintName = L"标签_提示",
    .barName = L"进度条",
    .paintEachChange = true,
};

}  // namespace glimwell
