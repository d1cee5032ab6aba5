// What the exporter hands rebuilt pictures to: one call per recorded frame, in order, each shown
// for the recording's period, with the part of the picture that changed since the previous call
// (the rest is as it was; empty when nothing changed, and the writer then only lets the picture
// before last one period longer).
#pragma once

#include <string>

#include "format/picture_view.h"
#include "format/pixel_rect.h"

namespace glimwell {

class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    virtual bool Begin(std::int32_t width, std::int32_t height) = 0;
    virtual bool AddPicture(const PictureView& picture, const PixelRect& changed) = 0;
    virtual bool Finish() = 0;
    // Why the last call failed, for the message the user reads; empty after a file error,
    // which the output file itself keeps.
    virtual std::wstring Reason() const = 0;
};

}  // namespace glimwell
