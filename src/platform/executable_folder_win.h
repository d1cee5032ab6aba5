// The folder of the running program, where its default cache and save folders and the optional
// skin library live.
#pragma once

#include <string>

namespace glimwell {

// The folder of glimwell.exe without a trailing backslash; empty when the system cannot say.
std::wstring ExecutableFolderText();

}  // namespace glimwell
