// FrameSink: where a recording's finished frames go, one call per tick, on the GUI thread and
// strictly in tick order. A frame comes without its delimiter; the sink appends FrameDelimiter
// after it, so an empty frame still takes one place.
#pragma once

#include "platform/byte_buffer.h"

namespace glimwell {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Takes one encoded frame (zero or more region records) by value: the caller hands it over.
    virtual void AppendFrame(Bytes frame) = 0;
};

}  // namespace glimwell
