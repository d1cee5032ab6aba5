// Failure: why an operation on a file or folder did not succeed, as the user must be told: the
// system's error code and the path it concerns. An empty Failure means success, so a function
// returns one and the caller writes `if (const Failure failure = Step()) Report(failure);`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace glimwell {

struct Failure {
    std::error_code code;         // system_category for the system's own codes
    std::filesystem::path path;   // the file or folder the failure concerns; may be empty

    explicit operator bool() const { return static_cast<bool>(code); }
};

// A failure with the system's own code: GetLastError's value on Windows, errno elsewhere.
Failure SystemFailure(int code, std::filesystem::path path);

// The system's own failure for memory that ran out while working on `path`.
Failure OutOfMemoryFailure(std::filesystem::path path);

// Nothing when the file at `path` opens for reading; otherwise why not, in the system's code.
Failure FileReadFailure(const std::filesystem::path& path);

// The system's own words for an error, without a trailing line break.
std::wstring ReasonText(const std::error_code& code);

// The user's message: `before`, the path in quotes, `after`, then "：" and the reason,
// for example FailureText(f, L"无法保存文件") gives "无法保存文件“D:\a.vx”：磁盘已满。".
std::wstring FailureText(const Failure& failure, std::wstring_view before, std::wstring_view after = {});

}  // namespace glimwell
