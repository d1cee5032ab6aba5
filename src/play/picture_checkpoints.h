// Seeking within a recording whose frames only carry what changed: compressed snapshots of the
// rebuilt picture at some frames (checkpoints), built by a pass over the whole recording on a
// worker, so that a seek restores the nearest one and replays only the frames after it. The
// snapshots go to a scratch file, so that a long recording's hundreds of them cost the player
// no memory; without one (no temporary folder, a full disk) they stay in memory. Either store has
// a cap: when it is reached, every other snapshot is let go and the pass takes them half as often.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/byte_buffer.h"
#include "platform/scratch_file.h"
#include "format/decoded_frame.h"
#include "play/frame_hand_off.h"
#include "play/frame_source.h"

namespace glimwell {

// A 1080p screen compresses to a few hundred KB to a few MB. In memory, 48 MB keeps some tens
// of them; a scratch file of up to 1 GiB keeps several hundred.
inline constexpr std::size_t kCheckpointMemory = 48u << 20;
inline constexpr std::uint64_t kCheckpointFileBytes = 1ull << 30;

// Makes the scratch file that checkpoints go to; nothing when there is none.
using ScratchFileMaker = std::function<std::unique_ptr<ScratchFile>()>;

class PictureCheckpoints {
public:
    // Checkpoints go to a file from `makeFile` (made at the first one, and anew after Clear)
    // within `maxFileBytes`; where there is none, or once it takes no more, to memory within
    // `maxBytes`.
    explicit PictureCheckpoints(std::size_t maxBytes = kCheckpointMemory, ScratchFileMaker makeFile = {},
                                std::uint64_t maxFileBytes = kCheckpointFileBytes)
        : maxBytes_(maxBytes), maxFileBytes_(maxFileBytes), makeFile_(std::move(makeFile)) {}

    // Keeps the picture as it is after frame `index`. Returns false when memory ran short and
    // every other checkpoint was let go (the caller then takes them less often).
    bool Add(std::int64_t index, const PictureView& picture);
    // The latest checkpoint at or before `index`, -1 for none.
    std::int64_t Nearest(std::int64_t index) const;
    // Writes checkpoint `index` into `picture` (of the same size); false when there is none or
    // it does not fit.
    bool Restore(std::int64_t index, const PictureView& picture) const;
    std::size_t Count() const;
    // The compressed bytes kept in memory, and those of the checkpoints kept in the file.
    std::size_t Bytes() const;
    std::uint64_t FileBytes() const;
    void Clear();

private:
    // One checkpoint: its compressed bytes in memory, or their place in the file.
    struct Kept {
        std::shared_ptr<const glimwell::Bytes> packed;
        std::shared_ptr<ScratchFile> file;
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };
    void Forget(const Kept& kept);

    mutable std::mutex mutex_;
    std::map<std::int64_t, Kept> entries_;
    std::size_t bytes_ = 0;
    std::uint64_t fileBytes_ = 0;
    std::size_t maxBytes_;
    std::uint64_t maxFileBytes_;
    ScratchFileMaker makeFile_;
    std::shared_ptr<ScratchFile> file_;
    bool fileMade_ = false;
};

// Pixel buffers a replay keeps for its next frames: one whole 1080p picture.
inline constexpr std::size_t kReplayBufferBytes = 8u << 20;

// Rebuilds in `picture` the screen as it is after frame `target`: from the nearest checkpoint
// (or black from the first frame), then every later frame applied in order (a record that a
// later one wholly paints over is not decoded). False when `cancelled` said so on the way.
bool ReplayTo(const FrameSource& source, const PictureCheckpoints* checkpoints, std::int64_t target,
              const PictureView& picture, const std::function<bool()>& cancelled);

// A whole picture as a decoded frame (applying it replaces the picture): what a seek queues.
DecodedFrame WholePictureFrame(std::int64_t index, Bytes pixels, std::int32_t width, std::int32_t height);

// The pass that takes checkpoints: rebuilds the picture after every frame of a recording once, in
// order, on its own thread, taking the frames from the index pass as it reads them where it is
// given a FrameHandOff (from the file where it missed one), and keeps a checkpoint whenever a replay from the last one would cost
// about kCheckpointPictures whole pictures of decoding, or cross kCheckpointFrames frames. A
// replay decodes only the records that no later one paints over, so a video area or a scroll
// needs far fewer checkpoints than its frames' pixels suggest; reading the frames counts too, a
// byte as 1/kCheckpointBytesPerPixel of a decoded pixel.
inline constexpr std::uint64_t kCheckpointPictures = 3;
inline constexpr std::int64_t kCheckpointFrames = 200;
inline constexpr std::uint64_t kCheckpointBytesPerPixel = 8;

class CheckpointBuilder {
public:
    CheckpointBuilder() = default;
    ~CheckpointBuilder() { Stop(); }
    CheckpointBuilder(const CheckpointBuilder&) = delete;
    CheckpointBuilder& operator=(const CheckpointBuilder&) = delete;

    // Starts the pass over `source` into `checkpoints` (cleared first). `onStart` runs on the
    // worker first (the player lowers its priority there); while `mayRun` says no, the pass
    // rests (the player keeps the cores for playback while its decoding falls behind). With
    // `handOff`, the frames come from the index pass that feeds it, those it did not keep from
    // `source`.
    void Start(std::shared_ptr<const FrameSource> source, std::shared_ptr<PictureCheckpoints> checkpoints,
               std::int32_t pictureWidth, std::int32_t pictureHeight, std::function<void()> onStart = {},
               std::function<bool()> mayRun = {}, std::shared_ptr<FrameHandOff> handOff = {});
    void Stop();
    // The frames the pass has been through so far; the whole recording once it has ended.
    std::int64_t FramesDone() const { return done_.load(); }
    bool Finished() const { return finished_.load(); }

private:
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> finished_{false};
};

}  // namespace glimwell
