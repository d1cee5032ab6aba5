// The default devices through MMDevice: capture for the microphone, playback for loopback.
#include "sound/audio_endpoints_win.h"

#include <mmdeviceapi.h>

#include "platform/win_handles.h"

namespace glimwell {

namespace {

// PKEY_Device_FriendlyName, defined here: MinGW's import libraries do not carry it.
constexpr PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// Each call creates its own enumerator and asks for the console-role default endpoint. The
// microphone maps to the default capture device, and any other source to the default render
// device, which is the one loopback captures. The result is either the creation failure or the
// lookup's own HRESULT.
HRESULT DefaultDevice(SoundSource source, IMMDevice** device) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(enumerator.Put()));
    if (FAILED(hr)) return hr;
    return enumerator->GetDefaultAudioEndpoint(source == SoundSource::Microphone ? eCapture : eRender, eConsole,
                                                 device);
}

}  // namespace

const wchar_t* SourceName(SoundSource source) {
    return source == SoundSource::Microphone ? L"麦克风" : L"电脑声音";
}

HRESULT SystemAudioEndpoints::OpenDefault(SoundSource source, IAudioClient** client, std::wstring& device) {
    // The description is set before any lookup, so a caller that gets a failure still has words
    // for its message.
    device = source == SoundSource::Microphone ? L"默认录音设备" : L"默认播放设备";
    ComPtr<IMMDevice> endpoint;
    HRESULT hr = DefaultDevice(source, endpoint.Put());
    if (FAILED(hr)) return hr;
    ComPtr<IPropertyStore> store;
    // If the property store, the value, or a non-null string is missing, the description stays as
    // it is and the client is still activated.
    if (SUCCEEDED(endpoint->OpenPropertyStore(STGM_READ, store.Put()))) {
        PROPVARIANT name;
        PropVariantInit(&name);
        if (SUCCEEDED(store->GetValue(kFriendlyName, &name)) && name.vt == VT_LPWSTR && name.pwszVal)
            device = name.pwszVal;
        // This releases the string GetValue allocated, after it has been copied into `device`.
        PropVariantClear(&name);
    }
    // The activation's HRESULT is the method's result. On success, the caller owns the reference
    // placed in `client`.
    return endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client));
}

std::wstring SystemAudioEndpoints::DefaultId(SoundSource source) {
    ComPtr<IMMDevice> endpoint;
    // An empty string stands for no default device, so a device appearing or vanishing also
    // changes the identity.
    if (FAILED(DefaultDevice(source, endpoint.Put()))) return L"";
    LPWSTR id = nullptr;
    std::wstring result;
    if (SUCCEEDED(endpoint->GetId(&id)) && id) result = id;
    // This frees the string from GetId. It is reached with null too when GetId failed, which
    // CoTaskMemFree accepts.
    CoTaskMemFree(id);
    return result;
}

DeviceFormat DeviceFormatOf(const WAVEFORMATEX& f) {
    DeviceFormat format;
    format.rate = f.nSamplesPerSec;
    format.channels = f.nChannels;
    format.blockAlign = f.nBlockAlign;
    bool isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // SubFormat is read only when cbSize covers the 22-byte extensible extension. Its first GUID
    // field is compared with the plain float tag.
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22)
        isFloat = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
    // Any integer width other than 16 or 24 bits is taken as 32-bit.
    if (isFloat) format.kind = SampleKind::Float32;
    else if (f.wBitsPerSample == 16) format.kind = SampleKind::Int16;
    else if (f.wBitsPerSample == 24) format.kind = SampleKind::Int24;
    else format.kind = SampleKind::Int32;
    return format;
}

}  // namespace glimwell
