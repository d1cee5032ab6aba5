// AudioEndpoints: how a capture thread reaches the default device of its source: the
// microphone (default capture device) or what the computer plays (default playback device,
// captured as loopback). The system's MMDevice calls are one implementation; tests give a
// stand-in IAudioClient, since Wine has no loopback capture.
#pragma once

#include <windows.h>
#include <audioclient.h>

#include <string>

#include "format/sound_tracks.h"
#include "sound/sample_converter.h"

namespace glimwell {

class AudioEndpoints {
public:
    virtual ~AudioEndpoints() = default;
    // Activates an IAudioClient on the default device of `source` (called on the capture
    // thread, with COM initialised there); `device` receives the device's name for messages, or
    // a description of the source when no device is there.
    virtual HRESULT OpenDefault(SoundSource source, IAudioClient** client, std::wstring& device) = 0;
    // An identity of the default device now, so a change of default device is noticed.
    virtual std::wstring DefaultId(SoundSource source) = 0;
};

class SystemAudioEndpoints final : public AudioEndpoints {
public:
    HRESULT OpenDefault(SoundSource source, IAudioClient** client, std::wstring& device) override;
    std::wstring DefaultId(SoundSource source) override;
};

// A device's mix format as the sample converters take it: rate, channels, frame size and sample
// kind (float, or 16, 24 or 32-bit integers), from a plain or extensible WAVEFORMATEX.
DeviceFormat DeviceFormatOf(const WAVEFORMATEX& format);

// The source as the user knows it, for messages: "麦克风" or "电脑声音".
const wchar_t* SourceName(SoundSource source);

}  // namespace glimwell
