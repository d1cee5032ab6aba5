// A wave input that opens, for the paths that must close an open device (Wine here has none):
// queued buffers come back at a reset, as the real device hands them back, and closes are counted.
#pragma once

#include <utility>
#include <vector>

#include "record/sound_recorder_win.h"

namespace glimwell::testing {

struct FakeWaveIn {
    SoundRecorder* recorder = nullptr;  // receives the buffers handed back
    std::vector<WAVEHDR*> queued;
    int opens = 0, closes = 0;

    WaveInCalls Calls() {
        WaveInCalls calls;
        calls.open = [this](LPHWAVEIN device, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD flags) -> MMRESULT {
            if (device && !(flags & WAVE_FORMAT_QUERY)) {
                *device = reinterpret_cast<HWAVEIN>(this);
                ++opens;
            }
            return MMSYSERR_NOERROR;
        };
        calls.prepare = [](HWAVEIN, LPWAVEHDR header, UINT) -> MMRESULT {
            header->dwFlags |= WHDR_PREPARED;
            return MMSYSERR_NOERROR;
        };
        calls.unprepare = [](HWAVEIN, LPWAVEHDR header, UINT) -> MMRESULT {
            header->dwFlags &= ~WHDR_PREPARED;
            return MMSYSERR_NOERROR;
        };
        calls.addBuffer = [this](HWAVEIN, LPWAVEHDR header, UINT) -> MMRESULT {
            queued.push_back(header);
            return MMSYSERR_NOERROR;
        };
        calls.start = [](HWAVEIN) -> MMRESULT { return MMSYSERR_NOERROR; };
        calls.stop = [](HWAVEIN) -> MMRESULT { return MMSYSERR_NOERROR; };
        calls.reset = [this](HWAVEIN) -> MMRESULT {
            for (WAVEHDR* header : std::exchange(queued, {})) {
                header->dwBytesRecorded = 0;
                recorder->OnBufferFilled(*header);
            }
            return MMSYSERR_NOERROR;
        };
        calls.close = [this](HWAVEIN) -> MMRESULT {
            ++closes;
            return MMSYSERR_NOERROR;
        };
        return calls;
    }
};

}  // namespace glimwell::testing
