// RecordingSound: a recording's sound as one track to play or export. Its Opus tracks (and an
// old recording's "Music" WAV) are decoded, placed on the recording's clock by their start and
// mixed, as interleaved float samples at 48 kHz from any recorded time on. Reading is streamed:
// memory stays fixed whatever the recording's length.
//
// Not thread-safe except SetIncluded: one thread reads (the player's decode worker, or export).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "format/recording_archive.h"
#include "format/sound_tracks.h"

namespace glimwell {

inline constexpr int kSoundMixRate = 48000;

class RecordingSound {
public:
    virtual ~RecordingSound() = default;

    // The sound of `archive`, or nothing when it has none that can be read. A track that cannot
    // be read at all is left out and named by Problem(); when every track is refused, nothing is
    // returned and `problem` (when given) says why.
    static std::unique_ptr<RecordingSound> Open(std::shared_ptr<const RecordingArchive> archive,
                                                std::wstring* problem = nullptr);

    // 2 when any track is stereo, else 1 (a mono track plays in both channels of a stereo mix).
    virtual int Channels() const = 0;
    // True when the recording has a readable track of `source`. An old recording's Music counts
    // as its microphone: that is what its recorder captured.
    virtual bool Has(SoundSource source) const = 0;

    // The next Read starts at recorded time `sample` (samples at kSoundMixRate from the first
    // frame). Decoding restarts a little before it, so the first sample read is exact.
    virtual void Seek(std::int64_t sample) = 0;
    // Up to `frames` sample frames (each Channels() floats) into `out`: silence where no track
    // sounds (before a track starts, an excluded track); fewer only where every track has ended
    // or cannot be read further.
    virtual std::size_t Read(float* out, std::size_t frames) = 0;

    // Leaves a source's track out of the mix from the next Read on (the player's mute items).
    // Safe from any thread.
    void SetIncluded(SoundSource source, bool included) {
        included_[static_cast<int>(source)].store(included, std::memory_order_relaxed);
    }
    bool Included(SoundSource source) const {
        return included_[static_cast<int>(source)].load(std::memory_order_relaxed);
    }

    // Why a track was left out or ended before its end, in the user's words (for example
    // "声音数据不完整（文件被截断）"); empty while every track reads well. Said once by the player.
    virtual std::wstring Problem() const = 0;

private:
    std::atomic<bool> included_[2] = {true, true};
};

}  // namespace glimwell
