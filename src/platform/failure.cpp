// The portable half of Failure: building it and wording the user's message.
#include "platform/failure.h"

#include "platform/wide_path.h"

namespace glimwell {

Failure SystemFailure(int code, std::filesystem::path path) {
    return Failure{std::error_code(code, std::system_category()), std::move(path)};
}

std::wstring FailureText(const Failure& failure, std::wstring_view before, std::wstring_view after) {
    std::wstring text(before);
    text += L"“";
    text += PathText(failure.path);
    text += L"”";
    text += after;
    text += L"：";
    text += ReasonText(failure.code);
    return text;
}

}  // namespace glimwell
