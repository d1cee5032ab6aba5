// The player's sound output on the default playback device (under Wine: the tests' PulseAudio,
// scripts/env.sh start_pulse): at 1x, 0.5x and 2x, the process's CPU seconds per second of sound
// (a generated stereo tone, so Opus decoding is not in it: stretch, resampling and rendering are),
// how long a start takes to be heard, and how far the device's position strays from the wall
// clock over the run. Medians of three runs.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bench_support.h"
#include "sound/sound_output_win.h"

using namespace glimwell;
using namespace glimwell::bench;

namespace {

constexpr int kRuns = 3;
constexpr int kSeconds = 5;

class ToneSound final : public RecordingSound {
public:
    int Channels() const override { return 2; }
    bool Has(SoundSource source) const override { return source == SoundSource::Microphone; }
    void Seek(std::int64_t sample) override { at_ = sample; }
    std::size_t Read(float* out, std::size_t frames) override {
        for (std::size_t i = 0; i < frames; ++i, ++at_)
            out[2 * i] = out[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * at_ / 48000.0));
        return frames;
    }
    std::wstring Problem() const override { return L""; }

private:
    std::int64_t at_ = 0;
};

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::printf("sound output on the default device, %d s per run, median of %d runs\n", kSeconds, kRuns);
    for (const double speed : {1.0, 0.5, 2.0}) {
        std::vector<double> cpu, heard, drift;
        for (int run = 0; run < kRuns; ++run) {
            SoundOutput output([](std::wstring*) { return std::make_unique<ToneSound>(); },
                               std::make_shared<SystemRenderEndpoint>());
            const double opening = NowMilliseconds();
            while (!output.Audible() && NowMilliseconds() - opening < 3000) Sleep(5);
            if (!output.Audible().value_or(false)) {
                std::printf("no playback device\n");
                return 1;
            }
            const double cpuBefore = CpuSeconds();
            const double start = NowMilliseconds();
            const std::uint64_t number = output.Start(0, speed);
            double heardAt = 0;
            while (NowMilliseconds() - start < 2000) {
                const SoundPlayback::Progress p = output.Played();
                if (p.start == number && p.playedMs > 0) {
                    heardAt = NowMilliseconds() - p.playedMs;
                    break;
                }
                Sleep(1);
            }
            Sleep(kSeconds * 1000);
            const SoundPlayback::Progress p = output.Played();
            const double end = NowMilliseconds();
            cpu.push_back((CpuSeconds() - cpuBefore) / ((end - start) / 1000));
            heard.push_back(heardAt - start);
            drift.push_back(p.playedMs - (end - heardAt));
        }
        std::printf("%.1fx: CPU %.4f s/s, heard %.0f ms after the start, device position - wall clock %+.1f ms over %d s\n",
                    speed, Median(cpu), Median(heard), Median(drift), kSeconds);
    }
    return 0;
}
