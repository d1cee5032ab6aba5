// The capture loop over IAudioClient / IAudioCaptureClient.
#include "sound/source_capture_win.h"

#include <future>
#include <memory>
#include <utility>

#include "platform/failure.h"
#include "sound/sample_converter.h"

namespace glimwell {

namespace {

// The device's buffer: 500 ms, in 100 ns units. The device signals its event every period
// (10 ms in shared mode); waking for each would cost more than the packets' own work, so after
// every read the thread rests kRestMs, a fifth of the buffer, and then reads all that waits,
// about ten packets. The packets keep their timestamps, so reading late moves nothing. Waits
// for the event end after 10 ms even without it, so loopback (whose event Windows may not
// signal while nothing plays) is read as well.
constexpr REFERENCE_TIME kBufferDuration = 5'000'000;
constexpr DWORD kRestMs = 100;
constexpr DWORD kWaitMs = 10;
// A device that went away is looked for again this often; the default device is checked as often.
constexpr DWORD kReopenMs = 500;
constexpr DWORD kDefaultCheckMs = 1000;


}  // namespace

std::wstring AudioFailureText(HRESULT hr) {
    // The audio system's own codes have no text in the system's message table: our words for
    // the ones a user meets, and the code itself, so that any failure can be looked up.
    struct Known {
        HRESULT code;
        const wchar_t* text;
    };
    static const Known kKnown[] = {
        {AUDCLNT_E_WRONG_ENDPOINT_TYPE, L"此设备不能录制其播放的声音（系统不支持回环录音）"},
        {AUDCLNT_E_DEVICE_INVALIDATED, L"设备已被移除或停用"},
        {AUDCLNT_E_DEVICE_IN_USE, L"设备正被其他程序独占使用"},
        {AUDCLNT_E_UNSUPPORTED_FORMAT, L"设备不支持所需的声音格式"},
        {AUDCLNT_E_SERVICE_NOT_RUNNING, L"Windows 音频服务未运行"},
        {AUDCLNT_E_ENDPOINT_CREATE_FAILED, L"无法打开设备"},
        {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), L"没有可用的设备"},
        {E_ACCESSDENIED, L"没有使用此设备的权限（请检查系统的隐私设置）"},
    };
    std::wstring code = L"0x";
    for (int shift = 28; shift >= 0; shift -= 4) code += L"0123456789ABCDEF"[(static_cast<unsigned>(hr) >> shift) & 0xF];
    for (const Known& known : kKnown)
        if (known.code == hr) return std::wstring(known.text) + L"（" + code + L"）";
    return ReasonText(std::error_code(static_cast<int>(hr), std::system_category())) + L"（" + code + L"）";
}


std::int64_t QpcNow100ns() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    const std::int64_t seconds = now.QuadPart / frequency.QuadPart;
    const std::int64_t rest = now.QuadPart % frequency.QuadPart;
    return seconds * 10'000'000 + rest * 10'000'000 / frequency.QuadPart;
}

// An opened device: its client, capture service and converter.
class SourceCapture::Device {
public:
    ~Device() {
        if (client_) client_->Stop();
        if (capture_) capture_->Release();
        if (client_) client_->Release();
    }

    HRESULT Open(SoundSource source, AudioEndpoints& endpoints, HANDLE event, std::uint16_t channels,
                 std::wstring& name) {
        HRESULT hr = endpoints.OpenDefault(source, &client_, name);
        if (FAILED(hr)) return hr;
        WAVEFORMATEX* mix = nullptr;
        if (FAILED(hr = client_->GetMixFormat(&mix))) return hr;
        const DWORD flags =
            AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (source == SoundSource::System ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0);
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, mix, nullptr);
        converter_ = std::make_unique<SampleConverter>(DeviceFormatOf(*mix), channels);
        CoTaskMemFree(mix);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = client_->SetEventHandle(event))) return hr;
        if (FAILED(hr = client_->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture_))))
            return hr;
        return client_->Start();
    }

    // Reads every waiting packet into the track; a failure means the device is gone.
    HRESULT Read(TrackRecorder& track) {
        UINT32 next = 0;
        HRESULT hr;
        while (SUCCEEDED(hr = capture_->GetNextPacketSize(&next)) && next > 0) {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            UINT64 position = 0, qpc = 0;
            if (FAILED(hr = capture_->GetBuffer(&data, &frames, &flags, &position, &qpc))) return hr;
            std::vector<float> samples;
            samples.reserve(frames * 2 + 16);
            converter_->Convert((flags & AUDCLNT_BUFFERFLAGS_SILENT) ? nullptr : data, frames, samples);
            capture_->ReleaseBuffer(frames);
            if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) converter_->Reset();
            if (!(flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR))
                track.Push(static_cast<std::int64_t>(qpc), std::move(samples));
        }
        return hr;
    }

private:
    IAudioClient* client_ = nullptr;
    IAudioCaptureClient* capture_ = nullptr;
    std::unique_ptr<SampleConverter> converter_;
};

SourceCapture::SourceCapture(SoundSource source, AudioEndpoints& endpoints, TrackRecorder& track)
    : source_(source), endpoints_(endpoints), track_(track) {}

SourceCapture::~SourceCapture() { Stop(); }

bool SourceCapture::Start(std::wstring& failure) {
    if (thread_.joinable()) return true;
    bufferEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    stopEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The thread opens the device itself, in its own COM apartment, and says how that went.
    std::promise<std::pair<HRESULT, std::wstring>> opened;
    std::future<std::pair<HRESULT, std::wstring>> result = opened.get_future();
    thread_ = std::thread([this, &opened] { Run(opened); });
    const auto [hr, device] = result.get();
    if (SUCCEEDED(hr)) return true;
    thread_.join();
    failure = L"无法录制" + std::wstring(SourceName(source_)) + L"（设备“" + device + L"”）：" + AudioFailureText(hr);
    return false;
}

void SourceCapture::Stop() {
    if (!thread_.joinable()) return;
    SetEvent(stopEvent_.Get());
    thread_.join();
}

void SourceCapture::Run(std::promise<std::pair<HRESULT, std::wstring>>& opened) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        auto device = std::make_unique<Device>();
        std::wstring name;
        const HRESULT hr = device->Open(source_, endpoints_, bufferEvent_.Get(), track_.Channels(), name);
        opened.set_value({hr, name});  // `opened` is gone after this
        if (FAILED(hr)) {
            device.reset();
            if (SUCCEEDED(com)) CoUninitialize();
            return;
        }
        std::wstring defaultId = endpoints_.DefaultId(source_);
        DWORD lastCheck = GetTickCount();
        while (true) {
            if (!device) {
                // Gone: look for the default device again now and then; meanwhile the track gets
                // silence by the clock.
                if (WaitForSingleObject(stopEvent_.Get(), kReopenMs) == WAIT_OBJECT_0) break;
                auto again = std::make_unique<Device>();
                if (SUCCEEDED(again->Open(source_, endpoints_, bufferEvent_.Get(), track_.Channels(), name))) {
                    device = std::move(again);
                    defaultId = endpoints_.DefaultId(source_);
                }
                continue;
            }
            const HANDLE waits[] = {stopEvent_.Get(), bufferEvent_.Get()};
            const bool stopping = WaitForMultipleObjects(2, waits, FALSE, kWaitMs) == WAIT_OBJECT_0;
            // A stop reads once more: what was captured up to it belongs to the recording.
            if (FAILED(device->Read(track_))) device.reset();
            if (stopping) break;
            if (device && GetTickCount() - lastCheck >= kDefaultCheckMs) {
                lastCheck = GetTickCount();
                if (endpoints_.DefaultId(source_) != defaultId) device.reset();  // follow the new default device
            }
            WaitForSingleObject(stopEvent_.Get(), kRestMs);  // a stop ends the rest at once
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace glimwell
