// WinMM wave input with two buffers used in turn. Prepared buffers are queued again as they
// are; they are unprepared once, when the device closes.
#include "record/sound_recorder_win.h"

#include <algorithm>

#include "platform/win_handles.h"
#include "platform/write_all_win.h"

namespace glimwell {

namespace {

// Used by StopInput as the pause between raising the ending flag and resetting the device.
constexpr DWORD kEndingWaitMs = 10;
constexpr DWORD kReturnWaitMs = 1000;  // the longest wait for reset buffers to come back

}  // namespace

// CloseDevice resets the device and waits up to kReturnWaitMs for queued buffers to come back
// before the object is gone.
SoundRecorder::~SoundRecorder() { CloseDevice(); }

bool SoundRecorder::SetFormat(int channels, int samplesPerSecond, int bitsPerSample) {
    if (!IsAcceptedWaveFormat(channels, samplesPerSecond, bitsPerSample)) return false;
    format_ = WaveFormat{static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(samplesPerSecond),
                         static_cast<std::uint16_t>(bitsPerSample)};
    return true;
}

bool SoundRecorder::StartInput() {
    // A second start first ends any earlier capture and its device. The old chunks remain until
    // they are cleared below.
    CloseDevice();
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format_.channels;
    wave.nSamplesPerSec = format_.samplesPerSecond;
    wave.wBitsPerSample = format_.bitsPerSample;
    wave.nBlockAlign = format_.BlockAlign();
    wave.nAvgBytesPerSec = format_.BytesPerSecond();
    // With a null handle and WAVE_FORMAT_QUERY, this only asks whether the mapper accepts the
    // format. Nothing is opened.
    if (calls_.open(nullptr, WAVE_MAPPER, &wave, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) return false;
    // `this` travels as the callback instance, and DeviceCallback casts it back to reach
    // OnBufferFilled.
    if (calls_.open(&device_, WAVE_MAPPER, &wave, reinterpret_cast<DWORD_PTR>(&DeviceCallback),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        // Kept null so that CloseDevice and the other calls treat the recorder as closed.
        device_ = nullptr;
        return false;
    }
    // Cleared before any buffer is queued. While it is set, OnBufferFilled does not queue a
    // returned buffer again.
    ending_ = false;
    {
        std::lock_guard lock(chunksMutex_);
        chunks_.clear();
    }
    for (Buffer& buffer : buffers_) {
        // Each header starts clean and points at its own array. IsOwnBuffer recognises a buffer by
        // this header's address.
        buffer.header = WAVEHDR{};
        buffer.header.lpData = buffer.data.data();
        buffer.header.dwBufferLength = kBufferSize;
        if (calls_.prepare(device_, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR ||
            !Queue(buffer)) {
            // CloseDevice unprepares only the headers marked WHDR_PREPARED, so a partial setup is
            // undone and the false return leaves nothing open.
            CloseDevice();
            return false;
        }
    }
    if (calls_.start(device_) != MMSYSERR_NOERROR) {
        CloseDevice();
        return false;
    }
    capturing_ = true;
    return true;
}

// Both calls need capturing_, so after StopInput they return false even though the device is still
// open.
bool SoundRecorder::PauseInput() { return device_ && capturing_ && calls_.stop(device_) == MMSYSERR_NOERROR; }

bool SoundRecorder::ResumeInput() { return device_ && capturing_ && calls_.start(device_) == MMSYSERR_NOERROR; }

bool SoundRecorder::StopInput() {
    if (!device_) return false;
    // Set before the reset, so that the buffers the reset hands back are kept as chunks but not
    // queued again.
    ending_ = true;
    Sleep(kEndingWaitMs);
    const bool ok = calls_.reset(device_) == MMSYSERR_NOERROR;
    WaitForQueuedBuffers();
    capturing_ = false;
    return ok;
}

Failure SoundRecorder::SaveWave(const std::filesystem::path& path, bool overwrite) {
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, overwrite ? CREATE_ALWAYS : CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // Read before CloseDevice, whose calls could replace the last error.
        const DWORD error = GetLastError();
        // No file, no sound: the device is not left open for nothing.
        CloseDevice();
        return SystemFailure(static_cast<int>(error), path);
    }
    // The capture ends and the device closes before the chunks are read, so no buffer can still
    // add one.
    if (capturing_) StopInput();
    CloseDevice();
    const Bytes samples = JoinedChunks();
    const Bytes header = BuildWaveHeader(format_, static_cast<std::uint32_t>(samples.size()));
    // A file cut short would claim samples it does not hold: it is removed again.
    const auto fail = [&](DWORD error) {
        file.Reset();
        DeleteFileW(path.c_str());
        return SystemFailure(static_cast<int>(error), path);
    };
    for (ByteView part : {ByteView(header), ByteView(samples)})
        if (const DWORD error = WriteAll(file.Get(), part)) return fail(error);
    // Detached first so that ScopedFile does not close the handle a second time. A failed close
    // also deletes the file.
    if (!CloseHandle(file.Detach())) return fail(GetLastError());
    return {};
}

void SoundRecorder::OnBufferFilled(WAVEHDR& header) {
    {
        std::lock_guard lock(chunksMutex_);
        // Every header is kept as a chunk, including headers that are not one of the two buffers,
        // such as those tests feed in. A reset buffer with dwBytesRecorded 0 adds an empty chunk.
        chunks_.emplace_back(header.lpData, header.lpData + header.dwBytesRecorded);
    }
    if (!IsOwnBuffer(header)) return;
    // Valid only after IsOwnBuffer has confirmed that the header lies inside one of buffers_.
    Buffer& buffer = *reinterpret_cast<Buffer*>(reinterpret_cast<char*>(&header) - offsetof(Buffer, header));
    // Queue again first, then count this return: the count never drops to zero while a buffer
    // is still on its way back into the device.
    if (!ending_ && device_) Queue(buffer);
    --queued_;
}

Bytes SoundRecorder::JoinedChunks() {
    std::lock_guard lock(chunksMutex_);
    Bytes joined;
    for (const Bytes& chunk : chunks_) joined.insert(joined.end(), chunk.begin(), chunk.end());
    return joined;
}

void CALLBACK SoundRecorder::DeviceCallback(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WIM_DATA) return;
    reinterpret_cast<SoundRecorder*>(instance)->OnBufferFilled(*reinterpret_cast<WAVEHDR*>(param1));
}

bool SoundRecorder::Queue(Buffer& buffer) {
    buffer.header.dwBytesRecorded = 0;
    // Raised before addBuffer, because the device can call back before the call returns, and its
    // decrement must find the count already raised.
    ++queued_;
    if (calls_.addBuffer(device_, &buffer.header, sizeof buffer.header) == MMSYSERR_NOERROR) return true;
    --queued_;
    return false;
}

bool SoundRecorder::IsOwnBuffer(const WAVEHDR& header) const {
    return &header == &buffers_[0].header || &header == &buffers_[1].header;
}

void SoundRecorder::WaitForQueuedBuffers() {
    const DWORD start = GetTickCount();
    while (queued_ > 0 && GetTickCount() - start < kReturnWaitMs) Sleep(1);
}

void SoundRecorder::CloseDevice() {
    if (!device_) return;
    ending_ = true;
    calls_.reset(device_);
    WaitForQueuedBuffers();
    for (Buffer& buffer : buffers_)
        if (buffer.header.dwFlags & WHDR_PREPARED) calls_.unprepare(device_, &buffer.header, sizeof buffer.header);
    calls_.close(device_);
    device_ = nullptr;
    capturing_ = false;
    // Zeroed here because the wait may have timed out with buffers still counted. The chunks are
    // kept.
    queued_ = 0;
}

}  // namespace glimwell
