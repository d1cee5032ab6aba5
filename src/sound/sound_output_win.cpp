// SoundOutput: the decode worker, the render loop over IAudioClient / IAudioRenderClient /
// IAudioClock, and the default playback device through MMDevice.
#include "sound/sound_output_win.h"

#include <mmdeviceapi.h>

#include <algorithm>
#include <vector>

#include "sound/audio_endpoints_win.h"
#include "sound/playback_converter.h"

namespace glimwell {

namespace {

// The device's buffer: 100 ms, in 100 ns units. Pause and seeks empty it, so its length costs
// nothing there; it rides out a late wake of the render thread.
constexpr REFERENCE_TIME kBufferDuration = 1'000'000;
// The queue ahead of the device: 200 ms. A track muted is heard after at most this and the
// device's buffer.
constexpr std::uint32_t kQueueMs = 200;
// A start waits for this much sound before the device starts, so it does not begin by running dry.
constexpr std::uint32_t kPrimeMs = 30;
// The render thread wakes on the device's event (every 10 ms in shared mode), or after this
// without it; between wakes Played() runs on by the wall clock, at most this far.
constexpr DWORD kWaitMs = 10;
// The decoder reads 20 ms of the recording at a time.
constexpr std::size_t kChunkFrames = kSoundMixRate / 50;

double QpcMs() {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

HRESULT SystemRenderEndpoint::OpenDefault(IAudioClient** client) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(enumerator.Put()));
    if (FAILED(hr)) return hr;
    ComPtr<IMMDevice> device;
    if (FAILED(hr = enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, device.Put()))) return hr;
    return device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client));
}

// An opened device: its client, render service and clock.
class SoundOutput::Device {
public:
    ~Device() {
        if (client_) client_->Stop();
        if (clock_) clock_->Release();
        if (render_) render_->Release();
        if (client_) client_->Release();
    }

    HRESULT Open(RenderEndpoint& endpoint, HANDLE event) {
        HRESULT hr = endpoint.OpenDefault(&client_);
        if (FAILED(hr)) return hr;
        WAVEFORMATEX* mix = nullptr;
        if (FAILED(hr = client_->GetMixFormat(&mix))) return hr;
        format_ = DeviceFormatOf(*mix);
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferDuration, 0, mix,
                                 nullptr);
        CoTaskMemFree(mix);
        if (FAILED(hr)) return hr;
        if (format_.rate == 0 || format_.channels == 0) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (FAILED(hr = client_->SetEventHandle(event))) return hr;
        if (FAILED(hr = client_->GetBufferSize(&bufferFrames_))) return hr;
        if (FAILED(hr = client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_))))
            return hr;
        if (FAILED(hr = client_->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&clock_)))) return hr;
        if (FAILED(hr = clock_->GetFrequency(&frequency_))) return hr;
        return frequency_ ? S_OK : E_UNEXPECTED;
    }

    // Stopped, with nothing left in its buffer and its position back at zero.
    HRESULT Restart() {
        running_ = false;
        written_ = 0;
        const HRESULT hr = client_->Stop();
        if (FAILED(hr)) return hr;
        return client_->Reset();
    }
    HRESULT Begin() {
        running_ = true;
        return client_->Start();
    }

    // Moves what the queue holds into the buffer's free room.
    HRESULT Fill(PlaybackQueue& queue) {
        UINT32 padding = 0;
        HRESULT hr = client_->GetCurrentPadding(&padding);
        if (FAILED(hr)) return hr;
        const std::size_t frames = std::min<std::size_t>(bufferFrames_ - std::min(padding, bufferFrames_), queue.Size());
        if (frames == 0) return S_OK;
        BYTE* data = nullptr;
        if (FAILED(hr = render_->GetBuffer(static_cast<UINT32>(frames), &data))) return hr;
        scratch_.resize(frames * format_.channels);
        const std::size_t got = queue.Pop(scratch_.data(), frames);  // only this thread takes from it
        std::fill(scratch_.begin() + static_cast<std::ptrdiff_t>(got * format_.channels), scratch_.end(), 0.0f);
        StoreSamples(scratch_.data(), scratch_.size(), format_.kind, data);
        if (FAILED(hr = render_->ReleaseBuffer(static_cast<UINT32>(frames), 0))) return hr;
        written_ += frames;
        return S_OK;
    }

    // Frames played since the last Restart, never more than were written.
    HRESULT Played(std::uint64_t& frames) const {
        UINT64 position = 0;
        const HRESULT hr = clock_->GetPosition(&position, nullptr);
        if (FAILED(hr)) return hr;
        const double played = static_cast<double>(position) * format_.rate / static_cast<double>(frequency_);
        frames = std::min<std::uint64_t>(static_cast<std::uint64_t>(played), written_);
        return S_OK;
    }

    const DeviceFormat& Format() const { return format_; }
    bool Running() const { return running_; }
    std::uint64_t Written() const { return written_; }

private:
    IAudioClient* client_ = nullptr;
    IAudioRenderClient* render_ = nullptr;
    IAudioClock* clock_ = nullptr;
    DeviceFormat format_;
    UINT32 bufferFrames_ = 0;
    UINT64 frequency_ = 0;
    std::vector<float> scratch_;
    std::uint64_t written_ = 0;
    bool running_ = false;
};

SoundOutput::SoundOutput(SoundOpener open, std::shared_ptr<RenderEndpoint> endpoint)
    : open_(std::move(open)), endpoint_(std::move(endpoint)) {
    bufferEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    commandEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    stopEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    decoder_ = std::thread([this] { Decode(); });
    renderer_ = std::thread([this] { Render(); });
}

SoundOutput::~SoundOutput() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (queue_) queue_->Close();
    }
    changed_.notify_all();
    SetEvent(stopEvent_.Get());
    if (decoder_.joinable()) decoder_.join();
    if (renderer_.joinable()) renderer_.join();
}

std::uint64_t SoundOutput::Start(std::int64_t sample, double speed) {
    std::uint64_t run;
    {
        std::lock_guard lock(mutex_);
        run = ++wanted_.run;
        wanted_.playing = true;
        wanted_.sample = std::max<std::int64_t>(sample, 0);
        wanted_.speed = speed > 0 ? speed : 1;
        if (queue_) queue_->Restart(run);
    }
    changed_.notify_all();
    SetEvent(commandEvent_.Get());
    return run;
}

void SoundOutput::Pause() {
    {
        std::lock_guard lock(mutex_);
        ++wanted_.run;
        wanted_.playing = false;
        if (queue_) queue_->Restart(wanted_.run);
    }
    changed_.notify_all();
    SetEvent(commandEvent_.Get());
}

SoundPlayback::Progress SoundOutput::Played() const {
    std::lock_guard lock(mutex_);
    if (deviceFailed_ || soundMissing_) return Progress{wanted_.run, 0, true};
    Progress progress = progress_;
    // Between the render thread's readings the device plays on; a reading is at most one wait old.
    if (progressRunning_ && !progress.lost)
        progress.playedMs += std::clamp(QpcMs() - progressAtMs_, 0.0, static_cast<double>(kWaitMs));
    return progress;
}

std::optional<bool> SoundOutput::Audible() const {
    std::lock_guard lock(mutex_);
    if (deviceFailed_ || soundMissing_) return false;
    if (soundOpened_ && queue_) return true;
    return std::nullopt;
}

bool SoundOutput::Has(SoundSource source) const {
    std::lock_guard lock(mutex_);
    return has_[static_cast<int>(source)];
}

void SoundOutput::SetIncluded(SoundSource source, bool included) { included_[static_cast<int>(source)] = included; }

std::wstring SoundOutput::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

void SoundOutput::Publish(std::uint64_t run, double playedMs, bool lost) {
    std::lock_guard lock(mutex_);
    progress_ = Progress{run, playedMs, lost};
    progressAtMs_ = QpcMs();
    progressRunning_ = playedMs > 0;
}

// Opens the sound, then reads and converts it from each start's place while the queue has room.
void SoundOutput::Decode() {
    std::unique_ptr<RecordingSound> sound;
    std::wstring problem;
    try {
        sound = open_ ? open_(&problem) : nullptr;
    } catch (const std::bad_alloc&) {
        sound.reset();
        problem = L"内存不足";
    }
    {
        std::lock_guard lock(mutex_);
        soundOpened_ = true;
        if (sound) {
            for (SoundSource source : kSoundSources) has_[static_cast<int>(source)] = sound->Has(source);
            problem_ = sound->Problem();
        } else {
            soundMissing_ = true;
            problem_ = problem;
        }
    }
    changed_.notify_all();
    if (!sound) return;
    PlaybackQueue* queue = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || queue_ || deviceFailed_; });
        if (stopping_ || !queue_) return;
        queue = queue_.get();
    }
    const int channels = sound->Channels();
    PlaybackConverter converter(channels, deviceRate_.load(), deviceChannels_.load());
    std::vector<float> input(kChunkFrames * static_cast<std::size_t>(channels));
    std::vector<float> output;
    std::uint64_t run = 0;
    bool ended = true;
    try {
        while (true) {
            Wanted want;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || (wanted_.playing && (wanted_.run != run || !ended)); });
                if (stopping_) break;
                want = wanted_;
            }
            if (want.run != run) {
                run = want.run;
                sound->Seek(want.sample);
                converter.Reset(want.speed);
                ended = false;
            }
            for (SoundSource source : kSoundSources) sound->SetIncluded(source, included_[static_cast<int>(source)]);
            const std::size_t read = sound->Read(input.data(), kChunkFrames);
            output.clear();
            converter.Push(input.data(), read, output);
            if (read < kChunkFrames) {
                converter.Flush(output);
                ended = true;
            }
            std::wstring now = sound->Problem();
            if (!now.empty()) {
                std::lock_guard lock(mutex_);
                problem_ = std::move(now);
            }
            const std::size_t frames = output.size() / static_cast<std::size_t>(converter.OutputChannels());
            if (!queue->Push(run, output.data(), frames)) continue;  // a later start or pause came
            if (ended) {
                std::lock_guard lock(mutex_);
                endedRun_ = run;
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while decoding: the sound ends here, the picture plays on.
        std::lock_guard lock(mutex_);
        problem_ = L"内存不足";
        soundMissing_ = true;
    }
}

// Opens the device, then follows the starts and pauses and keeps the device's buffer full.
void SoundOutput::Render() {
    {
        // A recording without sound never opens the device.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || soundOpened_; });
        if (stopping_ || soundMissing_) return;
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        auto device = std::make_unique<Device>();
        const HRESULT opened = endpoint_ ? device->Open(*endpoint_, bufferEvent_.Get()) : E_POINTER;
        {
            std::lock_guard lock(mutex_);
            if (FAILED(opened)) {
                deviceFailed_ = true;
            } else {
                const DeviceFormat& format = device->Format();
                deviceRate_ = format.rate;
                deviceChannels_ = format.channels;
                queue_ = std::make_unique<PlaybackQueue>(format.rate * kQueueMs / 1000, format.channels);
                queue_->Restart(wanted_.run);
                if (stopping_) queue_->Close();
            }
        }
        changed_.notify_all();
        if (FAILED(opened)) device.reset();
        std::uint64_t run = 0;
        bool playing = false;
        while (device) {
            const HANDLE waits[] = {stopEvent_.Get(), commandEvent_.Get(), bufferEvent_.Get()};
            if (WaitForMultipleObjects(3, waits, FALSE, kWaitMs) == WAIT_OBJECT_0) break;
            Wanted want;
            std::uint64_t endedRun;
            {
                std::lock_guard lock(mutex_);
                want = wanted_;
                endedRun = endedRun_;
            }
            HRESULT hr = S_OK;
            if (want.run != run) {
                run = want.run;
                playing = want.playing;
                hr = device->Restart();
                Publish(run, 0, false);
            }
            if (SUCCEEDED(hr) && playing) {
                const bool ended = endedRun == run;
                const std::size_t prime = std::size_t{device->Format().rate} * kPrimeMs / 1000;
                if (device->Running() || queue_->Size() >= prime || ended) {
                    hr = device->Fill(*queue_);
                    if (SUCCEEDED(hr) && !device->Running() && device->Written() > 0) hr = device->Begin();
                }
                std::uint64_t played = 0;
                if (SUCCEEDED(hr) && device->Running()) hr = device->Played(played);
                if (SUCCEEDED(hr)) {
                    // The sound has run out once all of it has been decoded, queued and played.
                    const bool out = ended && queue_->Size() == 0 && played >= device->Written();
                    Publish(run, 1000.0 * static_cast<double>(played) / device->Format().rate, out);
                }
            }
            if (FAILED(hr)) {
                // A device that went away or failed: the player goes on by the wall clock.
                std::lock_guard lock(mutex_);
                deviceFailed_ = true;
                device.reset();
            }
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace glimwell
