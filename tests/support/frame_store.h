// FrameStore: a recording's frames in memory, one encoded frame and its delimiter per tick, for
// tests and benchmarks that look at the frames without a frames file.
#pragma once

#include "platform/byte_buffer.h"
#include "format/frame_format.h"
#include "record/frame_sink.h"

namespace glimwell {

class FrameStore : public ByteBuffer, public FrameSink {
public:
    // Frame and delimiter in one append, so one delimiter stands for every frame.
    void AppendFrame(Bytes frame) override { Append({ByteView(frame), ByteView(FrameDelimiter)}); }
};

}  // namespace glimwell
