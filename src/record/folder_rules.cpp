// Folder and file-name rules of the recording file writer; the system calls stay with the caller.
#include "record/folder_rules.h"

namespace glimwell {

std::vector<std::wstring> FolderLevels(std::wstring_view folder) {
    std::vector<std::wstring_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = folder.find(L'\\', start);
        pieces.push_back(folder.substr(start, slash == std::wstring_view::npos ? std::wstring_view::npos : slash - start));
        if (slash == std::wstring_view::npos) break;
        start = slash + 1;
    }
    std::vector<std::wstring> levels;
    // Splitting always yields at least one piece; a first piece other than a letter and colon
    // returns no levels.
    if (pieces[0].size() != 2 || pieces[0][1] != L':') return levels;
    std::wstring path(pieces[0]);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::wstring_view piece = pieces[i];
        // Example: "D:\a\b\" splits into "D:", "a", "b", "" and gives "D:\a" then "D:\a\b"; the
        // empty last piece ends the walk.
        if (piece.empty() || piece == L"." || piece == L"..") break;
        path.append(L"\\").append(piece);
        levels.push_back(path);
    }
    return levels;
}

std::wstring ProposeFileName(std::wstring_view saveFolder, const std::function<bool(const std::wstring&)>& isFile) {
    // Tries 1, 2, 3, ... in turn, so with 录像1.vx and 录像2.vx present it returns 录像3; it returns
    // only when isFile says false.
    for (unsigned long long n = 1;; ++n) {
        std::wstring name = L"录像" + std::to_wstring(n);
        if (!isFile(std::wstring(saveFolder) + L"\\" + name + L".vx")) return name;
    }
}

std::wstring TempFolderText(std::wstring_view cacheFolder, std::wstring_view fileName) {
    return std::wstring(cacheFolder) + L"\\" + std::wstring(fileName) + L"Temp\\";
}

std::wstring ArchivePathText(std::wstring_view saveFolder, std::wstring_view fileName) {
    return std::wstring(saveFolder) + L"\\" + std::wstring(fileName) + L".vx";
}

bool IsAllowedFileName(std::wstring_view fileName) {
    return fileName.find_first_of(kForbiddenNameCharacters) == std::wstring_view::npos;
}

std::wstring NumberedName(std::wstring_view name, int n) {
    // Any n of 1 or less, including 0 and negatives, gives the bare name.
    if (n <= 1) return std::wstring(name);
    return std::wstring(name) + L"(" + std::to_wstring(n) + L")";
}

std::wstring NumberedTempFolderText(std::wstring_view cacheFolder, std::wstring_view fileName, int n) {
    // Example: cache "C:\c", name "录像1", n 2 gives "C:\c\录像1Temp(2)\".
    return std::wstring(cacheFolder) + L"\\" + NumberedName(std::wstring(fileName) + L"Temp", n) + L"\\";
}

std::wstring SetAsideFolderText(std::wstring_view folder, int n) {
    // n of 1 or less adds no digit: "X(未打包)", then "X(未打包2)" for n 2.
    return std::wstring(folder) + L"(未打包" + (n > 1 ? std::to_wstring(n) : std::wstring()) + L")";
}

std::wstring PackedFolderText(std::wstring_view folder, int n) {
    return std::wstring(folder) + L"(已打包" + (n > 1 ? std::to_wstring(n) : std::wstring()) + L")";
}

}  // namespace glimwell
