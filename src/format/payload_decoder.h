// Decodes the image file of one region record into RGB pixels: JPEG through libjpeg-turbo, PNG
// through libspng, BMP by our own reader. Bytes after the end of the image are ignored, as the
// recorder's payloads may carry a few.
#pragma once

#include <optional>

#include "format/bgrx_target.h"
#include "format/rgb_image.h"

namespace glimwell {

// Nothing for data that is none of the three formats, is damaged, or claims more than
// `maxPixels` pixels (checked from the header, before any pixel memory is taken).
std::optional<RgbImage> DecodePayload(ByteView payload, std::uint64_t maxPixels);

// Decodes the same payloads into the window of the image that `target` takes, with no whole
// image in between: the player's way. False when DecodePayload would give nothing or the window
// does not lie inside the image; the target may then hold part of the image.
bool DecodePayloadInto(ByteView payload, std::uint64_t maxPixels, const BgrxTarget& target);

}  // namespace glimwell
