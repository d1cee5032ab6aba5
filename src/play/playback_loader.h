// PlaybackLoader: opens the recording the player plays on a worker thread and then counts its
// frames there (the index pass), so that the window answers throughout and the first frame
// shows as soon as the archive's directory is read. The archive and its index stay as long as
// the player keeps the same file: Play after Stop reuses them without a second pass. Closing,
// or loading another file, cancels a pass that still runs. The pass hands each frame it reads
// on (LoadedRecording::frames), so the checkpoints need no reading of their own.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "format/frame_index.h"
#include "format/playback_settings.h"
#include "format/recording_archive.h"
#include "play/frame_hand_off.h"

namespace glimwell {

struct LoadedRecording {
    std::filesystem::path path;
    ArchiveStatus status;  // why it could not be opened; the rest is empty then
    std::shared_ptr<const RecordingArchive> archive;
    std::shared_ptr<FrameIndex> index;  // filled by the pass while the player plays
    // The frames as the pass reads them, for the checkpoint pass to take (FrameHandOff).
    std::shared_ptr<FrameHandOff> frames;
    std::string settings;               // the settings entry's bytes
};

// The user's message for a recording that cannot be read, or whose frames end early: the path
// and the reader's (or the system's) reason.
std::wstring LoadFailureText(const std::filesystem::path& path, const ArchiveStatus& status);
std::wstring DamageText(const std::filesystem::path& path, const ArchiveStatus& status);

class PlaybackLoader {
public:
    PlaybackLoader() = default;
    ~PlaybackLoader();
    PlaybackLoader(const PlaybackLoader&) = delete;
    PlaybackLoader& operator=(const PlaybackLoader&) = delete;

    // Starts loading `path` and returns at once. `notify` is called (on the worker, or at once
    // for a file already open) when the result can be taken. The same file, unchanged since it
    // was opened (size and time of last change), is not read again.
    void Load(const std::filesystem::path& path, std::function<void()> notify);
    // The result of the last Load, once; nothing while it is still opening.
    std::optional<LoadedRecording> TakeLoaded();
    // Cancels the pass, waits for the worker and forgets the file.
    void Close();

private:
    struct Identity {
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> IdentityOf(const std::filesystem::path& path);

    std::mutex mutex_;
    std::optional<LoadedRecording> result_;  // the last result, kept for reuse
    bool taken_ = true;
    std::optional<Identity> identity_;
    std::atomic<bool> cancel_{false};
    std::shared_ptr<FrameHandOff> handOff_;  // of the pass that runs
    std::thread worker_;
};

}  // namespace glimwell
