// The system's words for a failure on the native build: the C library's message.
#include "platform/failure.h"

namespace glimwell {

std::wstring ReasonText(const std::error_code& code) {
    const std::string text = code.message();
    return std::wstring(text.begin(), text.end());
}

}  // namespace glimwell
