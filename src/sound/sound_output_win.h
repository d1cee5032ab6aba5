// SoundOutput: a recording's sound played on the default playback device. A decode worker opens
// the recording's sound, reads it from the place asked for, stretches and converts it to the
// device's mix format and fills a short queue (PlaybackQueue); a render thread, with COM of its
// own, runs the device in shared mode, woken by the device's event, and moves the queue into the
// device's buffer. Start and Pause stop the device, empty its buffer and the queue, so nothing
// played afterwards comes from before. The render thread reads the device's clock for the
// position played, which the player takes as its clock. Without a device, or when the device
// fails, it says so through Played() and Audible() and never stops the caller.
#pragma once

#include <windows.h>
#include <audioclient.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win_handles.h"
#include "sound/playback_queue.h"
#include "sound/recording_sound.h"
#include "sound/sound_playback.h"

namespace glimwell {

// How the render thread reaches the default playback device; tests give a stand-in client.
class RenderEndpoint {
public:
    virtual ~RenderEndpoint() = default;
    // Activates an IAudioClient on the default playback device (on the render thread, with COM
    // initialised there).
    virtual HRESULT OpenDefault(IAudioClient** client) = 0;
};

class SystemRenderEndpoint final : public RenderEndpoint {
public:
    HRESULT OpenDefault(IAudioClient** client) override;
};

// Opens the recording's sound (on the decode worker); nothing, with the reason in `problem`,
// when it has none that can be read.
using SoundOpener = std::function<std::unique_ptr<RecordingSound>(std::wstring* problem)>;

class SoundOutput final : public SoundPlayback {
public:
    // Starts both threads; the device and the sound open on them, so this returns at once.
    SoundOutput(SoundOpener open, std::shared_ptr<RenderEndpoint> endpoint);
    ~SoundOutput() override;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    std::uint64_t Start(std::int64_t sample, double speed) override;
    void Pause() override;
    Progress Played() const override;
    std::optional<bool> Audible() const override;
    bool Has(SoundSource source) const override;
    void SetIncluded(SoundSource source, bool included) override;
    std::wstring Problem() const override;

    // The device's mix format once open (rate 0 before, or without a device).
    std::uint32_t DeviceRate() const { return deviceRate_.load(); }
    int DeviceChannels() const { return deviceChannels_.load(); }

private:
    class Device;
    struct Wanted {
        std::uint64_t run = 0;  // the queue's run of the last Start or Pause
        bool playing = false;
        std::int64_t sample = 0;
        double speed = 1;
    };

    void Decode();
    void Render();
    void Publish(std::uint64_t run, double playedMs, bool lost);

    SoundOpener open_;
    std::shared_ptr<RenderEndpoint> endpoint_;
    ScopedKernelHandle bufferEvent_;   // signalled by the device
    ScopedKernelHandle commandEvent_;  // Start, Pause
    ScopedKernelHandle stopEvent_;     // the end

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // wakes the decode worker
    Wanted wanted_;
    bool stopping_ = false;
    bool soundOpened_ = false;
    bool soundMissing_ = false;  // opened, and there is nothing to play
    bool deviceFailed_ = false;
    bool has_[2] = {false, false};
    std::wstring problem_;
    std::uint64_t endedRun_ = 0;  // the run whose sound has all been decoded and queued
    // The device's format, set by the render thread once it is open.
    std::atomic<std::uint32_t> deviceRate_{0};
    std::atomic<int> deviceChannels_{0};
    std::atomic<bool> included_[2] = {true, true};
    // What Played() reports, and the moment (QPC ms) it was read from the device.
    Progress progress_;
    double progressAtMs_ = 0;
    bool progressRunning_ = false;

    std::unique_ptr<PlaybackQueue> queue_;
    std::thread decoder_;
    std::thread renderer_;
};

}  // namespace glimwell
