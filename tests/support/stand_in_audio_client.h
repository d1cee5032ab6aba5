// What the stand-ins of a sound device in the tests and benches share: IUnknown for a stand-in
// object, and the answers of a shared-mode capture client that do not depend on the device's
// behaviour (a 48 kHz stereo float mix format, a 100 ms buffer, no latency, nothing padded).
#pragma once

#include <windows.h>
#include <audioclient.h>

#include <atomic>

namespace glimwell::testing {

// Every interface asked for is this object (callers ask only for the one they hold); counted,
// deleted when the last reference goes.
template <class Interface>
class StandInUnknown : public Interface {
public:
    virtual ~StandInUnknown() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

class StandInAudioClient : public StandInUnknown<IAudioClient> {
public:
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        *frames = 4800;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override {
        *latency = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* padding) override {
        *padding = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*, WAVEFORMATEX**) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        auto* f = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        *f = WAVEFORMATEX{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 48000 * 8, 8, 32, 0};
        *format = f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
};

}  // namespace glimwell::testing
