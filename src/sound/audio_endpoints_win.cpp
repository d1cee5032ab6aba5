// The default devices through MMDevice: capture for the microphone, playback for loopback.
#include "sound/audio_endpoints_win.h"

#include <mmdeviceapi.h>

namespace glimwell {

namespace {

// PKEY_Device_FriendlyName, defined here: MinGW's import libraries do not carry it.
constexpr PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

template <typename T>
struct ComRelease {
    T* p = nullptr;
    ~ComRelease() {
        if (p) p->Release();
    }
};

HRESULT DefaultDevice(SoundSource source, IMMDevice** device) {
    ComRelease<IMMDeviceEnumerator> enumerator;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&enumerator.p));
    if (FAILED(hr)) return hr;
    return enumerator.p->GetDefaultAudioEndpoint(source == SoundSource::Microphone ? eCapture : eRender, eConsole,
                                                 device);
}

}  // namespace

const wchar_t* SourceName(SoundSource source) {
    return source == SoundSource::Microphone ? L"麦克风" : L"电脑声音";
}

HRESULT SystemAudioEndpoints::OpenDefault(SoundSource source, IAudioClient** client, std::wstring& device) {
    device = source == SoundSource::Microphone ? L"默认录音设备" : L"默认播放设备";
    ComRelease<IMMDevice> endpoint;
    HRESULT hr = DefaultDevice(source, &endpoint.p);
    if (FAILED(hr)) return hr;
    ComRelease<IPropertyStore> store;
    if (SUCCEEDED(endpoint.p->OpenPropertyStore(STGM_READ, &store.p))) {
        PROPVARIANT name;
        PropVariantInit(&name);
        if (SUCCEEDED(store.p->GetValue(kFriendlyName, &name)) && name.vt == VT_LPWSTR && name.pwszVal)
            device = name.pwszVal;
        PropVariantClear(&name);
    }
    return endpoint.p->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client));
}

std::wstring SystemAudioEndpoints::DefaultId(SoundSource source) {
    ComRelease<IMMDevice> endpoint;
    if (FAILED(DefaultDevice(source, &endpoint.p))) return L"";
    LPWSTR id = nullptr;
    std::wstring result;
    if (SUCCEEDED(endpoint.p->GetId(&id)) && id) result = id;
    CoTaskMemFree(id);
    return result;
}

}  // namespace glimwell
