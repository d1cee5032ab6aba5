// SourceCapture: one source's capture thread. It opens the source's default device in shared
// mode at the device's mix format, waits on the buffer event with a short timeout, reads every
// waiting packet on each wake (resting between wakes, so it reads a few packets at a time) and
// hands each, converted, to the track with its QPC timestamp. A device that goes away, or a
// change of default device, makes it close and open the default device again; the time between
// is silence on the track, never a stopped recording. The thread neither encodes nor writes
// files.
#pragma once

#include <windows.h>

#include <future>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "platform/win_handles.h"
#include "sound/audio_endpoints_win.h"
#include "sound/track_recorder.h"

namespace glimwell {

// The reason of an audio system failure in the user's words, with its code.
std::wstring AudioFailureText(HRESULT hr);

// QPC now, in the 100 ns units of the devices' timestamps.
std::int64_t QpcNow100ns();

class SourceCapture {
public:
    SourceCapture(SoundSource source, AudioEndpoints& endpoints, TrackRecorder& track);
    ~SourceCapture();
    SourceCapture(const SourceCapture&) = delete;
    SourceCapture& operator=(const SourceCapture&) = delete;

    // Opens the device and starts the thread. False, with the device's name and the system's
    // reason in `failure`, when the device cannot be opened now.
    bool Start(std::wstring& failure);
    void Stop();

private:
    class Device;
    void Run(std::promise<std::pair<HRESULT, std::wstring>>& opened);

    SoundSource source_;
    AudioEndpoints& endpoints_;
    TrackRecorder& track_;
    ScopedKernelHandle bufferEvent_;  // signalled by the device
    ScopedKernelHandle stopEvent_;    // set by Stop
    std::thread thread_;
};

}  // namespace glimwell
