// A stand-in for the computer's sound in the recording benchmark, since Wine has no loopback
// capture: an IAudioClient that behaves as a shared-mode playback device captured by loopback
// does while something plays: stereo float at 48 kHz, a 10 ms packet stamped with its QPC instant
// as each 10 ms passes, and the buffer event signalled every device period. What it plays is a
// voice-like signal computed once at the start, so making the packets costs only a copy.
#pragma once

#include <windows.h>
#include <audioclient.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sound/audio_endpoints_win.h"
#include "sound/source_capture_win.h"
#include "support/stand_in_audio_client.h"

namespace glimwell::bench {

// Two seconds of a voice: harmonics of a pitch that wanders between 100 and 220 Hz, in
// syllables of about a quarter second, a pause at the end (so the loop joins in silence), a
// little breath noise. Interleaved stereo, the right channel a little quieter.
inline std::vector<float> VoiceLikeLoop() {
    constexpr int kRate = 48000, kFrames = 2 * kRate;
    std::vector<float> samples(2 * kFrames);
    double phase = 0;
    std::uint32_t noise = 12345;
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double pitch = 160 + 60 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * pitch / kRate;
        double voice = 0;
        for (int k = 1; k <= 8; ++k) voice += std::sin(k * phase) / k;
        const double syllable = t < 1.7 ? std::pow(std::sin(std::numbers::pi * 4 * t), 2) : 0.0;
        noise = noise * 1103515245u + 12345u;
        const double breath = (static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0) * 0.02;
        const float v = static_cast<float>(0.25 * syllable * voice + breath * syllable);
        samples[2 * i] = v;
        samples[2 * i + 1] = 0.8f * v;
    }
    return samples;
}

class StandInCapture final : public testing::StandInUnknown<IAudioCaptureClient> {
public:
    StandInCapture(const std::vector<float>& loop, std::int64_t start) : loop_(loop), start_(start) {}
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        *frames = packets_ < (QpcNow100ns() - start_) / kPacketTicks ? kPacketFrames : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                                        UINT64* qpc) override {
        const std::int64_t n = packets_++;
        const std::size_t loopFrames = loop_.size() / 2;
        const std::size_t first = static_cast<std::size_t>(n * kPacketFrames) % loopFrames;
        *data = reinterpret_cast<BYTE*>(const_cast<float*>(loop_.data() + 2 * first));
        *frames = kPacketFrames;
        *flags = 0;
        *position = static_cast<UINT64>(n * kPacketFrames);
        *qpc = static_cast<UINT64>(start_ + n * kPacketTicks);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override { return S_OK; }

    static constexpr UINT32 kPacketFrames = 480;         // 10 ms; the loop is a whole number of them
    static constexpr std::int64_t kPacketTicks = 100'000;  // 10 ms in 100 ns units

private:
    const std::vector<float>& loop_;
    std::int64_t start_;
    std::int64_t packets_ = 0;
};

class StandInClient final : public testing::StandInAudioClient {
public:
    explicit StandInClient(const std::vector<float>& loop) : loop_(loop) {}
    ~StandInClient() { Stop(); }
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME,
                                         const WAVEFORMATEX*, LPCGUID) override {
        start_ = QpcNow100ns();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* period, REFERENCE_TIME* minimum) override {
        if (period) *period = StandInCapture::kPacketTicks;
        if (minimum) *minimum = 30000;
        return S_OK;
    }
    // The device signals the buffer event once a period, as the audio engine does.
    HRESULT STDMETHODCALLTYPE Start() override {
        if (!timer_ && event_)
            CreateTimerQueueTimer(&timer_, nullptr, Signal, event_, 10, 10, WT_EXECUTEINTIMERTHREAD);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        if (timer_) DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
        timer_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override {
        event_ = event;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID, void** out) override {
        *out = static_cast<IAudioCaptureClient*>(new StandInCapture(loop_, start_));
        return S_OK;
    }

private:
    static void CALLBACK Signal(void* event, BOOLEAN) { SetEvent(static_cast<HANDLE>(event)); }

    const std::vector<float>& loop_;
    std::int64_t start_ = 0;
    HANDLE event_ = nullptr;
    HANDLE timer_ = nullptr;
};

// The computer's sound by the stand-in; the microphone through the system's default device.
class StandInSystemSound final : public AudioEndpoints {
public:
    HRESULT OpenDefault(SoundSource source, IAudioClient** client, std::wstring& device) override {
        if (source == SoundSource::Microphone) return system_.OpenDefault(source, client, device);
        device = L"stand-in loopback";
        *client = new StandInClient(loop_);
        return S_OK;
    }
    std::wstring DefaultId(SoundSource source) override {
        return source == SoundSource::Microphone ? system_.DefaultId(source) : L"stand-in";
    }

private:
    std::vector<float> loop_ = VoiceLikeLoop();
    SystemAudioEndpoints system_;
};

}  // namespace glimwell::bench
