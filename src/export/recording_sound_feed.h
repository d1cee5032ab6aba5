// The recording's sound as an export pulls it: RecordingSound (sound/recording_sound.h) behind
// the writers' SoundFeed, read from the first exported picture's time. The MP4 writer reads it on
// its sound worker while the export may ask for its Problem(): the two are serialised here, since
// RecordingSound is read by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "export/sound_feed.h"
#include "sound/recording_sound.h"

namespace glimwell {

class RecordingSoundFeed final : public SoundFeed {
public:
    explicit RecordingSoundFeed(std::unique_ptr<RecordingSound> sound) : sound_(std::move(sound)) {}

    // The sound of `archive`, or nothing when it has none that can be read (`problem` then says
    // why, when it had some).
    static std::unique_ptr<RecordingSoundFeed> Open(std::shared_ptr<const RecordingArchive> archive,
                                                    std::wstring* problem = nullptr) {
        std::unique_ptr<RecordingSound> sound = RecordingSound::Open(std::move(archive), problem);
        return sound ? std::make_unique<RecordingSoundFeed>(std::move(sound)) : nullptr;
    }

    // The next Read starts at the recorded time of frame `frame` of period `periodMs`.
    void StartAtFrame(std::int64_t frame, std::int32_t periodMs) {
        std::lock_guard lock(mutex_);
        sound_->Seek(frame * periodMs * (kSoundMixRate / 1000));
    }

    int Channels() const override { return sound_->Channels(); }
    std::size_t Read(float* out, std::size_t frames) override {
        std::lock_guard lock(mutex_);
        return sound_->Read(out, frames);
    }
    // Why a track was left out or ended early; empty while all read well.
    std::wstring Problem() const override {
        std::lock_guard lock(mutex_);
        return sound_->Problem();
    }

private:
    std::unique_ptr<RecordingSound> sound_;
    mutable std::mutex mutex_;
};

}  // namespace glimwell
