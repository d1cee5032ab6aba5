// SoundRecorder: records the default wave input (the wave mapper) into memory in 4096-byte
// chunks and writes everything captured as one WAV file. The device hands filled buffers back
// on the audio system's thread; the chunk list is guarded by a mutex and read only after the
// capture has ended and every queued buffer has come back.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "format/wave_file.h"
#include "platform/failure.h"
#include "platform/byte_buffer.h"

namespace glimwell {

// The WinMM wave-input calls the recorder makes. Tests give stand-ins: Wine here has no input
// device, so the paths that must close an open device can only be seen through them.
struct WaveInCalls {
    std::function<MMRESULT(LPHWAVEIN, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD)> open = waveInOpen;
    std::function<MMRESULT(HWAVEIN, LPWAVEHDR, UINT)> prepare = waveInPrepareHeader;
    std::function<MMRESULT(HWAVEIN, LPWAVEHDR, UINT)> unprepare = waveInUnprepareHeader;
    std::function<MMRESULT(HWAVEIN, LPWAVEHDR, UINT)> addBuffer = waveInAddBuffer;
    std::function<MMRESULT(HWAVEIN)> start = waveInStart;
    std::function<MMRESULT(HWAVEIN)> stop = waveInStop;
    std::function<MMRESULT(HWAVEIN)> reset = waveInReset;
    std::function<MMRESULT(HWAVEIN)> close = waveInClose;
};

class SoundRecorder {
public:
    static constexpr std::size_t kBufferSize = 4096;

    explicit SoundRecorder(WaveInCalls calls = {}) : calls_(std::move(calls)) {}
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Refuses anything but 1 or 2 channels, 8000/11025/22050/44100 samples per second and 8 or
    // 16 bits, keeping the earlier format. Takes effect at the next StartInput.
    bool SetFormat(int channels, int samplesPerSecond, int bitsPerSample);
    const WaveFormat& Format() const { return format_; }

    // Opens the wave mapper with the stored format, discards the chunks of an earlier capture,
    // queues both buffers and starts. False (and nothing open) when the device or format fails.
    bool StartInput();
    // True from a successful StartInput until StopInput or SaveWave ends the capture.
    bool IsInputOpen() const { return capturing_; }
    // The device hands back the buffer it was filling and stays open; nothing is recorded meanwhile.
    bool PauseInput();
    bool ResumeInput();
    // Sets the ending flag, waits 10 ms, then resets the device, which returns every queued buffer.
    bool StopInput();
    // Unless a file is at `path` and `overwrite` is clear: ends the capture, closes the device and
    // writes the header and every chunk in order. The failure names the file and the system's
    // reason (a file that is kept because of `overwrite` fails with ERROR_FILE_EXISTS). The device
    // is closed also when the file cannot be made.
    Failure SaveWave(const std::filesystem::path& path, bool overwrite);
    // Ends the capture and closes the device, keeping what was captured; nothing happens when
    // no device is open. For the paths that save no sound (a discarded recording, a failure).
    void CloseInput() { CloseDevice(); }

    // What the device callback does with a filled buffer (WIM_DATA): keeps the recorded bytes as
    // one chunk and, unless ending, queues the buffer again. Public so that tests feed buffers.
    void OnBufferFilled(WAVEHDR& header);

    // The captured chunks joined in order.
    Bytes JoinedChunks();

private:
    struct Buffer {
        WAVEHDR header{};
        std::array<char, kBufferSize> data{};
    };

    static void CALLBACK DeviceCallback(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                        DWORD_PTR param2);
    bool Queue(Buffer& buffer);
    bool IsOwnBuffer(const WAVEHDR& header) const;
    void WaitForQueuedBuffers();
    void CloseDevice();

    WaveInCalls calls_;
    WaveFormat format_;
    HWAVEIN device_ = nullptr;
    bool capturing_ = false;
    std::array<Buffer, 2> buffers_;
    std::atomic<bool> ending_{false};
    std::atomic<int> queued_{0};
    std::mutex chunksMutex_;
    std::vector<Bytes> chunks_;
};

}  // namespace glimwell
