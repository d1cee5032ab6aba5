// Failure and the message text the user reads.
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/wide_path.h"

namespace glimwell {
namespace {

// A default Failure and one that carries a path but an empty code both test false, so only a
// nonzero code marks a failure. The path alone does not.
TEST(FailureTest, EmptyMeansSuccess) {
    EXPECT_FALSE(Failure{});
    EXPECT_FALSE((Failure{{}, "D:/a.vx"}));
    EXPECT_TRUE(SystemFailure(ENOENT, "D:/a.vx"));
}

TEST(FailureTest, TextNamesThePathAndTheSystemsReason) {
    const Failure failure = SystemFailure(ENOENT, WidePath(L"D:/录像1.vx"));
    // The reason must be non-empty and must not end in a newline, because FailureText puts it
    // last, right after the full-width colon.
    const std::wstring reason = ReasonText(failure.code);
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), L'\n');
    // With one text, the quoted path follows it. With two, the quoted path sits between them. In
    // both cases the colon and the reason close the line.
    EXPECT_EQ(FailureText(failure, L"无法生成录制文件"), L"无法生成录制文件“D:/录像1.vx”：" + reason);
    EXPECT_EQ(FailureText(failure, L"无法在文件夹", L"中写入录制数据"),
              L"无法在文件夹“D:/录像1.vx”中写入录制数据：" + reason);
}

}  // namespace
}  // namespace glimwell
