// Normalising the capturer's options.
#include "record/capture_settings.h"

namespace glimwell {

bool IsCompressionMode(std::int32_t mode) { return mode >= 1 && mode <= 3; }

// Only 1, 2 and 3 are cast as they are; 0 or 7, for example, give kDefaultCompression.
CompressionMode NormalizeCompression(std::int32_t mode) {
    return IsCompressionMode(mode) ? static_cast<CompressionMode>(mode) : kDefaultCompression;
}

// 30 is kept, while 0 or 31 give kFallbackRowStep.
std::int32_t NormalizeRowStep(std::int32_t rowStep) {
    return rowStep >= 1 && rowStep <= kMaxRowStep ? rowStep : kFallbackRowStep;
}

}  // namespace glimwell
