// The folder rules of the recording file writer, as text operations: the levels that making a
// folder walks through, the next free file name, and the paths joined from the settings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glimwell {

// The paths to make, outermost first, for a folder text such as "D:\a\b\": the text must start
// with a drive ("D:"); an empty piece, "." or ".." ends the walk (so a trailing backslash ends it
// after the last real level). Empty without a drive.
std::vector<std::wstring> FolderLevels(std::wstring_view folder);

// "录像" + the smallest n >= 1 for which saveFolder + "\录像" + n + ".vx" is not a file.
std::wstring ProposeFileName(std::wstring_view saveFolder, const std::function<bool(const std::wstring&)>& isFile);

// cache folder + "\" + file name + "Temp\", joined as plain text.
std::wstring TempFolderText(std::wstring_view cacheFolder, std::wstring_view fileName);
// save folder + "\" + file name + ".vx".
std::wstring ArchivePathText(std::wstring_view saveFolder, std::wstring_view fileName);

// The characters that a file name must not hold; a name with one of them would reach outside
// the cache or save folder, or could not be made at all.
inline constexpr std::wstring_view kForbiddenNameCharacters = L"\\/:*?\"<>|";
// True when `fileName` holds none of kForbiddenNameCharacters (an empty name is allowed).
bool IsAllowedFileName(std::wstring_view fileName);

// A name with its number n (from 1) for trying again beside something that must not be
// touched: the name itself for 1, then name + "(2)", "(3)", ...
std::wstring NumberedName(std::wstring_view name, int n);

// The n-th temporary folder tried for a recording: TempFolderText for n = 1, then "(n)" after
// "Temp" ("录像1Temp(2)\"), a name that recovery still recognises.
std::wstring NumberedTempFolderText(std::wstring_view cacheFolder, std::wstring_view fileName, int n);

// Where a temporary folder (given without its trailing backslash) goes when it steps aside:
// after a failed pack "(未打包)", "(未打包2)", ... (recovery offers it); once its archive is
// complete "(已打包)", "(已打包2)", ... (recovery never offers it, only finishes removing it).
std::wstring SetAsideFolderText(std::wstring_view folder, int n);
std::wstring PackedFolderText(std::wstring_view folder, int n);

}  // namespace glimwell
