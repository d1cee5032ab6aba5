// Filter strings, blank trimming and flag words of the common dialogs.
#include "ui/dialog_settings.h"

#include <cwchar>
#include <iterator>

namespace glimwell {

namespace {
// Only the ASCII space and U+3000 count as blanks; tabs and line breaks are kept.
constexpr wchar_t kFullWidthSpace = L'\u3000';
bool IsBlank(wchar_t c) { return c == L' ' || c == kFullWidthSpace; }
}  // namespace

// The three fixed bits are always set, and each option word adds its bit or nothing when it is 0.
// With the defaults: 0x4 | 0x80000 | 0x800000 | 0x800 | 0x2000 | 0x1000 | 0x2 = 0x883806.
std::uint32_t OpenDialogFlags(const DialogFlagWords& words) {
    return kOfnHideReadOnly | kOfnExplorer | kOfnEnableSizing | words.pathMustExist | words.createPrompt |
           words.fileMustExist | words.overwritePrompt | words.noChangeDir | words.allowMultiSelect;
}

// Unlike the open dialog, there is no hide-read-only, create-prompt or file-must-exist here.
std::uint32_t SaveDialogFlags(const DialogFlagWords& words) {
    return kOfnExplorer | kOfnEnableSizing | words.overwritePrompt | words.pathMustExist | words.noChangeDir |
           words.allowMultiSelect;
}

// Blanks go even inside a description, so "Bitmap | *.bmp" becomes "Bitmap", NUL, "*.bmp", NUL,
// NUL. The reserve covers the case where nothing is removed, plus the two closing NULs.
std::wstring BuildDialogFilter(std::wstring_view filter) {
    std::wstring out;
    out.reserve(filter.size() + 2);
    for (wchar_t c : filter) {
        if (IsBlank(c)) continue;
        out.push_back(c == L'|' ? L'\0' : c);
    }
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

// Trimming closes in from both ends; empty or all-blank text gives an empty string once begin
// meets end.
std::wstring TrimBlanks(std::wstring_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::wstring(text.substr(begin, end - begin));
}

std::wstring FileDialogFailureText(std::uint32_t code) {
    constexpr std::uint32_t kBufferTooSmall = 0x3003;  // FNERR_BUFFERTOOSMALL
    constexpr std::uint32_t kInvalidFileName = 0x3002;  // FNERR_INVALIDFILENAME
    if (code == kBufferTooSmall) return L"文件对话框出错：所选文件的路径太长。";
    if (code == kInvalidFileName) return L"文件对话框出错：文件名无效。";
    // Nine characters hold the eight hex digits of any 32-bit code plus the terminator.
    wchar_t hex[9];
    std::swprintf(hex, std::size(hex), L"%X", static_cast<unsigned>(code));
    return std::wstring(L"文件对话框出错，错误代码 0x") + hex + L"。";
}

// Each argument adds only its own bit; all three false gives 0.
std::uint32_t BrowseFolderFlags(bool includeFiles, bool showEditBox, bool newStyle) {
    return (showEditBox ? 0x10u : 0u) | (newStyle ? 0x40u : 0u) | (includeFiles ? 0x4000u : 0u);
}

}  // namespace glimwell
