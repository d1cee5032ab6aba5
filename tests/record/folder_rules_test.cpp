// The writer's text rules: size text, folder levels, next file name.
#include "record/folder_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "record/size_text.h"

namespace glimwell {
namespace {

// The size is shown in kilobytes of 1024 bytes, with a comma between each group of three digits.
TEST(SizeTextTest, KilobytesWithThreeDecimalsAndCommas) {
    // 123456789 / 1024 is 120563.2705…, shown as 120,563.271, so the third decimal is rounded
    // rather than cut off. 1023 / 1024 is 0.99902…, which gives 0.999.
    const std::pair<std::uint64_t, const wchar_t*> cases[] = {
        {0, L"0.000"},           {2048, L"2.000"},           {1024000, L"1,000.000"}, {1536000, L"1,500.000"},
        {123456789, L"120,563.271"}, {1023, L"0.999"},
        {1048575, L"1,023.999"}, {1535, L"1.499"}, {1024ull * 123456789, L"123,456,789.000"}};
    for (auto [bytes, text] : cases) EXPECT_EQ(FormatKilobytes(bytes), text) << bytes;
}

// A trailing backslash adds no level. A ".", ".." or empty segment ends the list before it. Share
// paths, relative paths, a bare drive, a two-letter drive and empty text give nothing.
TEST(FolderRulesTest, LevelsToCreate) {
    using V = std::vector<std::wstring>;
    const std::pair<const wchar_t*, V> cases[] = {
        {L"D:\\app\\SaveFiles\\", {L"D:\\app", L"D:\\app\\SaveFiles"}},
        {L"D:\\a\\b", {L"D:\\a", L"D:\\a\\b"}},
        {L"D:\\a\\.\\b", {L"D:\\a"}},
        {L"D:\\a\\..\\b", {L"D:\\a"}},
        {L"D:\\a\\\\b", {L"D:\\a"}},
        {L"D:", {}},
        {L"\\\\server\\share\\x", {}},
        {L"relative\\x", {}},
        {L"DD:\\x", {}},
        {L"", {}},
    };
    for (const auto& [text, levels] : cases) EXPECT_EQ(FolderLevels(text), levels) << std::wstring(text).size();
}

TEST(FolderRulesTest, ProposeFileNameTakesTheFirstFreeNumber) {
    std::set<std::wstring> files;
    auto isFile = [&](const std::wstring& path) { return files.count(path) > 0; };
    // With no files present, numbering starts at 1.
    EXPECT_EQ(ProposeFileName(L"D:\\s", isFile), L"录像1");
    files = {L"D:\\s\\录像1.vx", L"D:\\s\\录像2.vx", L"D:\\s\\录像4.vx"};
    // Number 3 is free even though 4 is taken, so gaps are filled first.
    EXPECT_EQ(ProposeFileName(L"D:\\s", isFile), L"录像3");
    EXPECT_EQ(ProposeFileName(L"D:\\s\\", isFile), L"录像1");  // joined as plain text: "D:\s\\录像1.vx"
}

TEST(FolderRulesTest, PathsAreJoinedAsPlainText) {
    // A trailing backslash on the folder is kept, so the join doubles it.
    EXPECT_EQ(TempFolderText(L"D:\\app\\TempFiles\\", L"录像3"), L"D:\\app\\TempFiles\\\\录像3Temp\\");
    // An empty name leaves only the suffix.
    EXPECT_EQ(TempFolderText(L"D:\\c", L""), L"D:\\c\\Temp\\");
    EXPECT_EQ(ArchivePathText(L"D:\\s", L"录像3"), L"D:\\s\\录像3.vx");
    EXPECT_EQ(ArchivePathText(L"D:\\s", L""), L"D:\\s\\.vx");
    // Numbered and stepped-aside folders stay beside the first one.
    EXPECT_EQ(NumberedTempFolderText(L"D:\\c\\", L"录像1", 1), L"D:\\c\\\\录像1Temp\\");
    // Number 1 adds nothing, while 2 adds "(2)" between the name and the closing backslash.
    EXPECT_EQ(NumberedTempFolderText(L"D:\\c", L"", 2), L"D:\\c\\Temp(2)\\");
    EXPECT_EQ(SetAsideFolderText(L"D:\\c\\录像1Temp", 1), L"D:\\c\\录像1Temp(未打包)");
    // Count 1 carries no digit inside the parentheses, and count 3 does.
    EXPECT_EQ(SetAsideFolderText(L"D:\\c\\录像1Temp", 3), L"D:\\c\\录像1Temp(未打包3)");
    EXPECT_EQ(PackedFolderText(L"D:\\c\\录像1Temp", 2), L"D:\\c\\录像1Temp(已打包2)");
    EXPECT_EQ(NumberedName(L"Project", 1), L"Project");
    // The same numbering is used for plain names.
    EXPECT_EQ(NumberedName(L"Project", 2), L"Project(2)");
}

TEST(FolderRulesTest, FileNamesWithoutPathOrWildcardCharacters) {
    // ".." alone and empty text pass, because only the characters are checked.
    for (const wchar_t* allowed : {L"", L"录像1", L"Project 2.final", L"..", L"a(1)"})
        EXPECT_TRUE(IsAllowedFileName(allowed)) << std::wstring_view(allowed).size();
    // Separators, a drive colon, wildcards, quotes, angle brackets and the pipe each refuse a
    // name.
    for (const wchar_t* refused : {L"..\\x", L"a/b", L"C:x", L"a*", L"a?", L"\"q\"", L"<a", L"a>", L"a|b"})
        EXPECT_FALSE(IsAllowedFileName(refused)) << std::wstring_view(refused).size();
}

}  // namespace
}  // namespace glimwell
