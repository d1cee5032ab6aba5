// The capture thread through a stand-in IAudioClient: the loopback source (which Wine cannot
// capture) opened with the right flags, its packets placed by their timestamps, a device that
// goes away and comes back, a change of default device, and a failure at Start told with the
// device and the reason.
#include "sound/source_capture_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <mutex>
#include <thread>

#include "format/ogg_opus.h"
#include "sound/opus_track_encoder.h"
#include "support/stand_in_audio_client.h"

namespace glimwell {
namespace {

using namespace std::chrono_literals;

// What the stand-in device does, shared by every client it opens.
struct DeviceScript {
    std::mutex mutex;
    std::int64_t start = 0;        // QPC (100 ns) of the first packet
    std::int64_t packets = 0;      // packets delivered so far, across opens
    std::int64_t goneAfter = -1;   // the device disappears after this many packets...
    std::int64_t backAfter = -1;   // ...and is there again once this many would have passed
    HRESULT serviceFailure = S_OK; // GetService's result (Wine: AUDCLNT_E_WRONG_ENDPOINT_TYPE)
    DWORD initFlags = 0;
    AUDCLNT_SHAREMODE shareMode = AUDCLNT_SHAREMODE_EXCLUSIVE;
    std::atomic<int> opens{0};
    std::atomic<int> defaultChanges{0};
};

constexpr int kPacketFrames = 480;  // 10 ms at 48 kHz

class FakeCapture final : public testing::StandInUnknown<IAudioCaptureClient> {
public:
    explicit FakeCapture(DeviceScript& script) : script_(script) {}
    // A packet is waiting once its 10 ms have passed on the real clock.
    HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
        std::lock_guard lock(script_.mutex);
        if (Gone()) return AUDCLNT_E_DEVICE_INVALIDATED;
        const std::int64_t due = (QpcNow100ns() - script_.start) / 100'000;
        *frames = script_.packets < due ? kPacketFrames : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                                        UINT64* qpc) override {
        std::lock_guard lock(script_.mutex);
        if (Gone()) return AUDCLNT_E_DEVICE_INVALIDATED;
        const std::int64_t n = script_.packets++;
        // Stereo float: a 1 kHz tone, quiet in every other 100 ms.
        for (int i = 0; i < kPacketFrames; ++i) {
            const std::int64_t sample = n * kPacketFrames + i;
            const float v = (n / 10) % 2 ? 0.0f : static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * sample / 48000.0));
            buffer_[2 * i] = buffer_[2 * i + 1] = v;
        }
        *data = reinterpret_cast<BYTE*>(buffer_);
        *frames = kPacketFrames;
        *flags = 0;
        *position = static_cast<UINT64>(n * kPacketFrames);
        *qpc = static_cast<UINT64>(script_.start + n * 100'000);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override { return S_OK; }

private:
    bool Gone() {
        const std::int64_t due = (QpcNow100ns() - script_.start) / 100'000;
        if (script_.goneAfter < 0 || script_.packets < script_.goneAfter) return false;
        if (due < script_.backAfter) return true;
        // Back: what was played meanwhile never reaches this device.
        if (script_.packets < script_.backAfter) script_.packets = script_.backAfter;
        return false;
    }
    DeviceScript& script_;
    float buffer_[kPacketFrames * 2];
};

class FakeClient final : public testing::StandInAudioClient {
public:
    explicit FakeClient(DeviceScript& script) : script_(script) {}
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME, REFERENCE_TIME,
                                         const WAVEFORMATEX*, LPCGUID) override {
        script_.shareMode = mode;
        script_.initFlags = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* a, REFERENCE_TIME* b) override {
        if (a) *a = 100000;
        if (b) *b = 30000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetService(REFIID, void** out) override {
        if (FAILED(script_.serviceFailure)) return script_.serviceFailure;
        *out = static_cast<IAudioCaptureClient*>(new FakeCapture(script_));
        return S_OK;
    }

private:
    DeviceScript& script_;
};

class FakeEndpoints final : public AudioEndpoints {
public:
    explicit FakeEndpoints(DeviceScript& script) : script_(script) {}
    HRESULT OpenDefault(SoundSource, IAudioClient** client, std::wstring& device) override {
        device = L"扬声器 (测试设备)";
        ++script_.opens;
        *client = new FakeClient(script_);
        return S_OK;
    }
    std::wstring DefaultId(SoundSource) override { return std::to_wstring(script_.defaultChanges.load()); }

private:
    DeviceScript& script_;
};

struct MemoryTarget : TrackTarget {
    std::mutex mutex;
    Bytes bytes;
    std::error_code Write(ByteView b, std::size_t& written) override {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), b.begin(), b.end());
        written = b.size();
        return {};
    }
    std::error_code Close() override { return {}; }
};

struct Rig {
    DeviceScript script;
    FakeEndpoints endpoints{script};
    MemoryTarget* target = nullptr;
    std::unique_ptr<TrackRecorder> track;
    Rig() {
        std::string error;
        auto owned = std::make_unique<MemoryTarget>();
        target = owned.get();
        track = std::make_unique<TrackRecorder>(std::move(owned), OpusTrackEncoder::Create(2, 2, error), 10'000'000);
        script.start = QpcNow100ns();
        track->BeginRun(script.start, 0);
    }
};

// Packets that reached the track file, with the granule of each.
std::vector<OpusPacket> Packets(const Bytes& bytes) {
    OggOpusReader reader(MemorySupply(bytes));
    std::vector<OpusPacket> packets;
    if (!reader.ReadHeaders()) return packets;
    while (auto p = reader.Next()) packets.push_back(*p);
    return packets;
}

TEST(SourceCaptureTest, LoopbackIsOpenedSharedAndFollowsADeviceThatGoesAndComesBack) {
    Rig rig;
    rig.script.goneAfter = 30;  // gone after 300 ms...
    rig.script.backAfter = 80;  // ...back at 800 ms
    SourceCapture capture(SoundSource::System, rig.endpoints, *rig.track);
    std::wstring failure;
    ASSERT_TRUE(capture.Start(failure)) << failure;
    std::this_thread::sleep_for(1500ms);
    rig.script.defaultChanges++;  // the user picks another default device
    std::this_thread::sleep_for(1500ms);
    capture.Stop();
    ASSERT_FALSE(rig.track->Finish(3 * 48000));

    EXPECT_EQ(rig.script.shareMode, AUDCLNT_SHAREMODE_SHARED);
    EXPECT_TRUE(rig.script.initFlags & AUDCLNT_STREAMFLAGS_LOOPBACK);
    EXPECT_TRUE(rig.script.initFlags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK);
    // Opened at Start, again when the device came back, again for the new default device.
    EXPECT_GE(rig.script.opens.load(), 3);
    // The track lasts the whole recording: the time the device was gone is in it too.
    const std::vector<OpusPacket> packets = Packets(rig.target->bytes);
    std::uint64_t samples = 0;
    for (const OpusPacket& p : packets) samples += p.samples;
    EXPECT_GE(samples, 3u * 48000);
    EXPECT_GT(rig.script.packets, 250);
}

TEST(SourceCaptureTest, ASourceThatCannotBeOpenedIsToldWithTheDeviceAndTheReason) {
    Rig rig;
    rig.script.serviceFailure = AUDCLNT_E_WRONG_ENDPOINT_TYPE;  // what Wine 8 answers for loopback
    SourceCapture capture(SoundSource::System, rig.endpoints, *rig.track);
    std::wstring failure;
    EXPECT_FALSE(capture.Start(failure));
    EXPECT_NE(failure.find(L"电脑声音"), std::wstring::npos) << failure;
    EXPECT_NE(failure.find(L"扬声器 (测试设备)"), std::wstring::npos) << failure;
    EXPECT_NE(failure.find(L"回环"), std::wstring::npos) << failure;
    EXPECT_NE(failure.find(L"0x88890003"), std::wstring::npos);  // the code itself
    rig.track->Finish(0);
}

}  // namespace
}  // namespace glimwell
