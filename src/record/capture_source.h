// CaptureSource: the capture stages as the recording controller drives them. Set up once per
// recording; each tick grabs what changed (and the cursor) into a FrameJob for the encoders.
#pragma once

#include <cstdint>
#include "format/frame_format.h"
#include "platform/failure.h"
#include "record/frame_job.h"

namespace glimwell {

struct CaptureOptions {
    CompressionMode mode = CompressionMode::Png;
    std::int32_t quality = 90;    // JPEG quality
    std::int32_t rowStep = 15;    // rows between sampled rows
    bool captureLayered = false;  // include layered windows
    bool highlightClicks = false;  // a ring around the pointer where a mouse button is pressed
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // An empty Failure when ready; otherwise the system's code for the step that failed.
    virtual Failure Prepare(const CaptureOptions& options) = 0;
    // The regions that changed since the previous tick, then the cursor's erase and draw
    // squares, already copied out of the screen; empty when nothing changed.
    virtual FrameJob CaptureJob() = 0;
    // The next job carries the whole screen and the cursor.
    virtual void ResetReference() = 0;
    // Capture goes on after a pause: what the user did meanwhile (mouse clicks) is not shown.
    virtual void Resume() {}
    // Frees what Prepare made; may run twice.
    virtual void Release() = 0;
};

}  // namespace glimwell
