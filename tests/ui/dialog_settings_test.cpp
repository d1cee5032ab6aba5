// Filter strings, trimming and flag words of the common dialogs.
#include <gtest/gtest.h>

#include <string>

#include "ui/dialog_settings.h"

namespace glimwell {
namespace {

using namespace std::string_literals;

// Each '|' becomes a NUL and the list always ends in two NULs; an empty filter yields only those
// two. The third case shows that ASCII spaces and the full-width space U+3000 are dropped
// everywhere, inside the name and around '|' alike. The s suffix keeps the embedded NULs in the
// expected wstring.
TEST(DialogSettingsTest, FilterLosesBlanksAndEndsInTwoNuls) {
    struct Case { std::wstring filter, expected; };
    const Case cases[] = {
        {L"所有文件(*.*)|*.*", L"所有文件(*.*)\0*.*\0\0"s},
        {L"位图文件(*.Bmp)|*.Bmp|所有文件(*.*)|*.*", L"位图文件(*.Bmp)\0*.Bmp\0所有文件(*.*)\0*.*\0\0"s},
        {L"录像 文件\u3000(*.vx) | *.vx", L"录像文件(*.vx)\0*.vx\0\0"s},
        {L"", L"\0\0"s},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildDialogFilter(c.filter), c.expected);
}

// Setting noChangeDir to 0x8 adds that bit to both words. Clearing createPrompt removes 0x2000
// from the open word only: 0x883806 becomes 0x88180E, while the save word just goes from 0x880802
// to 0x88080A.
TEST(DialogSettingsTest, FlagWordsOfBothModes) {
    const DialogFlagWords defaults;
    EXPECT_EQ(OpenDialogFlags(defaults), 0x883806u);
    EXPECT_EQ(SaveDialogFlags(defaults), 0x880802u);
    DialogFlagWords changed;
    changed.noChangeDir = 0x8;
    changed.createPrompt = 0;
    EXPECT_EQ(OpenDialogFlags(changed), 0x88180Eu);
    EXPECT_EQ(SaveDialogFlags(changed), 0x88080Au);
    EXPECT_EQ(BrowseFolderFlags(false, true, true), 0x50u);
    EXPECT_EQ(BrowseFolderFlags(true, false, false), 0x4000u);
}

// Known codes get their own sentence; any other code falls back to a generic text with the code in
// hex. Streaming the code labels which case failed.
TEST(DialogSettingsTest, FileDialogFailuresAreNamed) {
    struct Case { std::uint32_t code; std::wstring text; };
    const Case cases[] = {
        {0x3003, L"文件对话框出错：所选文件的路径太长。"},
        {0x3002, L"文件对话框出错：文件名无效。"},
        {0xFFFF, L"文件对话框出错，错误代码 0xFFFF。"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileDialogFailureText(c.code), c.text) << c.code;
}

// Only the ends are trimmed, and both kinds of blank count: all-blank input becomes empty, and an
// inner space is kept.
TEST(DialogSettingsTest, TrimsAsciiAndFullWidthBlanks) {
    EXPECT_EQ(TrimBlanks(L"  C:\\录像 \u3000 "), L"C:\\录像");
    EXPECT_EQ(TrimBlanks(L"\u3000 \u3000"), L"");
    EXPECT_EQ(TrimBlanks(L"D:\\a b"), L"D:\\a b");
}

}  // namespace
}  // namespace glimwell
