// The player's sound output through a stand-in render client that plays by the real clock: it
// plays from the sample asked for and reports how far the device has played; a pause stops the
// device and empties it, a seek too, and what follows either is the new place's sound only; a
// device at 44.1 kHz gets the same time of sound; a sound that ends says so; no device, or no
// sound, is no error and opens nothing it does not need.
#include "sound/sound_output_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "support/stand_in_audio_client.h"

namespace glimwell {
namespace {

using namespace std::chrono_literals;

// The fake recording's sound: sample frame n holds n / 2^20 in both channels, exact in a float,
// so what the device got tells where in the recording it came from.
constexpr double kCode = 1.0 / (1 << 20);

class CodedSound final : public RecordingSound {
public:
    explicit CodedSound(std::int64_t frames) : frames_(frames) {}
    int Channels() const override { return 2; }
    bool Has(SoundSource source) const override { return source == SoundSource::Microphone; }
    void Seek(std::int64_t sample) override { at_ = sample; }
    std::size_t Read(float* out, std::size_t frames) override {
        std::size_t n = 0;
        for (; n < frames && at_ < frames_; ++n, ++at_) out[2 * n] = out[2 * n + 1] = static_cast<float>(at_ * kCode);
        return n;
    }
    std::wstring Problem() const override { return L""; }

private:
    std::int64_t frames_;
    std::int64_t at_ = 0;
};

double QpcMs() {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// What the stand-in device did, for the test to read.
struct Device {
    std::mutex mutex;
    std::uint32_t rate = 48000;
    HRESULT openFailure = S_OK;
    int opens = 0, starts = 0, resets = 0;
    bool running = false;
    double runningSinceMs = 0;
    std::uint64_t consumedBefore = 0;  // played before the last Start since the last Reset
    std::uint64_t written = 0;         // since the last Reset
    // The first channel of every frame written, one list per Reset.
    std::vector<std::vector<float>> segments{{}};

    std::uint64_t Consumed() const {
        std::uint64_t c = consumedBefore;
        if (running) c += static_cast<std::uint64_t>((QpcMs() - runningSinceMs) * rate / 1000.0);
        return std::min(c, written);
    }
    std::vector<float> Last() {
        std::lock_guard lock(mutex);
        return segments.back();
    }
};

class FakeRender final : public testing::StandInUnknown<IAudioRenderClient> {
public:
    explicit FakeRender(Device& device) : device_(device) {}
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
        buffer_.assign(frames * 2, 0.0f);
        *data = reinterpret_cast<BYTE*>(buffer_.data());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD) override {
        std::lock_guard lock(device_.mutex);
        for (UINT32 i = 0; i < frames; ++i) device_.segments.back().push_back(buffer_[2 * i]);
        device_.written += frames;
        return S_OK;
    }

private:
    Device& device_;
    std::vector<float> buffer_;
};

class FakeClock final : public testing::StandInUnknown<IAudioClock> {
public:
    explicit FakeClock(Device& device) : device_(device) {}
    HRESULT STDMETHODCALLTYPE GetFrequency(UINT64* frequency) override {
        *frequency = device_.rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPosition(UINT64* position, UINT64* qpc) override {
        std::lock_guard lock(device_.mutex);
        *position = device_.Consumed();
        if (qpc) *qpc = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* characteristics) override {
        *characteristics = 0;
        return S_OK;
    }

private:
    Device& device_;
};

class FakeClient final : public testing::StandInAudioClient {
public:
    explicit FakeClient(Device& device) : device_(device) {}
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME, const WAVEFORMATEX*,
                                         LPCGUID) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        *frames = device_.rate / 10;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* padding) override {
        std::lock_guard lock(device_.mutex);
        *padding = static_cast<UINT32>(device_.written - device_.Consumed());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        auto* f = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
        *f = WAVEFORMATEX{WAVE_FORMAT_IEEE_FLOAT, 2, device_.rate, device_.rate * 8, 8, 32, 0};
        *format = f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* a, REFERENCE_TIME* b) override {
        if (a) *a = 100000;
        if (b) *b = 30000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override {
        std::lock_guard lock(device_.mutex);
        ++device_.starts;
        device_.running = true;
        device_.runningSinceMs = QpcMs();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        std::lock_guard lock(device_.mutex);
        device_.consumedBefore = device_.Consumed();
        device_.running = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        std::lock_guard lock(device_.mutex);
        ++device_.resets;
        device_.consumedBefore = 0;
        device_.written = 0;
        device_.segments.emplace_back();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** out) override {
        if (riid == __uuidof(IAudioRenderClient)) *out = static_cast<IAudioRenderClient*>(new FakeRender(device_));
        else if (riid == __uuidof(IAudioClock)) *out = static_cast<IAudioClock*>(new FakeClock(device_));
        else return E_NOINTERFACE;
        return S_OK;
    }

private:
    Device& device_;
};

class FakeEndpoint final : public RenderEndpoint {
public:
    explicit FakeEndpoint(Device& device) : device_(device) {}
    HRESULT OpenDefault(IAudioClient** client) override {
        std::lock_guard lock(device_.mutex);
        ++device_.opens;
        if (FAILED(device_.openFailure)) return device_.openFailure;
        *client = new FakeClient(device_);
        return S_OK;
    }

private:
    Device& device_;
};

std::unique_ptr<SoundOutput> MakeOutput(Device& device, std::int64_t frames = 48000 * 60) {
    return std::make_unique<SoundOutput>([frames](std::wstring*) { return std::make_unique<CodedSound>(frames); },
                                         std::make_shared<FakeEndpoint>(device));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Every frame of `segment` continues the recording from `first` on, one sample after another.
void ExpectContinuous(const std::vector<float>& segment, std::int64_t first) {
    ASSERT_FALSE(segment.empty());
    for (std::size_t i = 0; i < segment.size(); ++i)
        ASSERT_EQ(segment[i], static_cast<float>((first + static_cast<std::int64_t>(i)) * kCode)) << "frame " << i;
}

TEST(SoundOutputTest, PlaysFromTheSampleAskedAndReportsThePositionPlayed) {
    for (const std::uint32_t rate : {48000u, 44100u}) {
        SCOPED_TRACE(rate);
        Device device;
        device.rate = rate;
        auto output = MakeOutput(device);
        ASSERT_TRUE(WaitFor([&] { return output->Audible().has_value(); }));
        EXPECT_TRUE(*output->Audible());
        EXPECT_TRUE(output->Has(SoundSource::Microphone));
        EXPECT_FALSE(output->Has(SoundSource::System));
        const std::uint64_t start = output->Start(96000, 1.0);
        const double startedMs = QpcMs();
        ASSERT_TRUE(WaitFor([&] { return output->Played().playedMs > 0; }));
        const double heardAfterMs = QpcMs() - startedMs;
        EXPECT_LT(heardAfterMs, 150);
        std::this_thread::sleep_for(400ms);
        const SoundPlayback::Progress progress = output->Played();
        const double elapsedMs = QpcMs() - startedMs;
        EXPECT_EQ(progress.start, start);
        EXPECT_FALSE(progress.lost);
        // The stand-in plays from its start on by the real clock: the position is that time.
        EXPECT_NEAR(progress.playedMs, elapsedMs - heardAfterMs, 30);
        if (rate == 48000) ExpectContinuous(device.Last(), 96000);
        else EXPECT_NEAR(device.Last()[0], 96000 * kCode, 1e-6);  // resampled, from the same place
    }
}

TEST(SoundOutputTest, APauseAndASeekEmptyTheDeviceAndOnlyTheNewPlaceIsPlayedAfter) {
    Device device;
    auto output = MakeOutput(device);
    output->Start(0, 1.0);
    ASSERT_TRUE(WaitFor([&] { return output->Played().playedMs > 100; }));

    output->Pause();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(device.mutex);
        return !device.running && device.written == 0;
    }));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(device.Last().empty());  // nothing written while paused

    // Play resumes at the sample asked for (the player's paused place)...
    output->Start(12345, 1.0);
    ASSERT_TRUE(WaitFor([&] { return output->Played().playedMs > 100; }));
    ExpectContinuous(device.Last(), 12345);
    // ...and a seek while playing drops what the device and the queue held.
    const int resets = device.resets;
    const std::uint64_t seek = output->Start(30 * 48000, 1.0);
    ASSERT_TRUE(WaitFor([&] {
        const SoundPlayback::Progress p = output->Played();
        return p.start == seek && p.playedMs > 100;
    }));
    EXPECT_GT(device.resets, resets);
    ExpectContinuous(device.Last(), 30 * 48000);
}

TEST(SoundOutputTest, ASoundThatEndsIsReportedLost) {
    Device device;
    auto output = MakeOutput(device, 48000 / 5);  // 200 ms of sound
    const std::uint64_t start = output->Start(0, 1.0);
    ASSERT_TRUE(WaitFor([&] { return output->Played().lost; }));
    EXPECT_EQ(output->Played().start, start);
    EXPECT_GE(output->Played().playedMs, 150);
}

TEST(SoundOutputTest, NoDeviceOrNoSoundIsNoErrorAndOpensNothingNeedless) {
    {
        Device device;
        device.openFailure = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        auto output = MakeOutput(device);
        output->Start(0, 1.0);
        ASSERT_TRUE(WaitFor([&] { return output->Audible().has_value(); }));
        EXPECT_FALSE(*output->Audible());
        EXPECT_TRUE(output->Played().lost);
        EXPECT_EQ(output->Problem(), L"");  // the player tells nothing
        output->Pause();
    }
    {
        Device device;
        SoundOutput output(
            [](std::wstring* problem) {
                *problem = L"声音数据已损坏";
                return std::unique_ptr<RecordingSound>();
            },
            std::make_shared<FakeEndpoint>(device));
        ASSERT_TRUE(WaitFor([&] { return output.Audible().has_value(); }));
        EXPECT_FALSE(*output.Audible());
        EXPECT_EQ(output.Problem(), L"声音数据已损坏");
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(device.opens, 0);
    }
}

}  // namespace
}  // namespace glimwell
