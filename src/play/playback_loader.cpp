// The loading worker: open, offer the result, then the index pass.
#include "play/playback_loader.h"

#include "platform/wide_path.h"

namespace glimwell {

namespace fs = std::filesystem;

std::wstring LoadFailureText(const fs::path& path, const ArchiveStatus& status) {
    return L"无法播放录像“" + PathText(path) + L"”：" + ArchiveProblemText(status);
}

std::wstring DamageText(const fs::path& path, const ArchiveStatus& status) {
    return L"录像“" + PathText(path) + L"”已损坏，后面的画面无法播放：" + ArchiveProblemText(status);
}

PlaybackLoader::~PlaybackLoader() { Close(); }

// Any filesystem error gives no identity, and Load reuses a result only when an identity is
// present, so a file whose size or time cannot be read is always opened anew.
std::optional<PlaybackLoader::Identity> PlaybackLoader::IdentityOf(const fs::path& path) {
    std::error_code ec;
    Identity identity{path, fs::file_size(path, ec), {}};
    if (ec) return std::nullopt;
    identity.changed = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return identity;
}

// Reuse needs the same identity and an archive from the last open. A failed open is tried again at
// every Load.
void PlaybackLoader::Load(const fs::path& path, std::function<void()> notify) {
    const std::optional<Identity> identity = IdentityOf(path);
    {
        std::lock_guard lock(mutex_);
        if (identity && identity_ == identity && result_ && result_->archive) {
            taken_ = false;  // the same file: offered again, the pass goes on or is done
            if (notify) notify();
            return;
        }
    }
    // Close joins the old worker, cancels its pass and clears identity_. The new identity is
    // therefore set only after it.
    Close();
    identity_ = identity;
    cancel_ = false;
    handOff_ = std::make_shared<FrameHandOff>();
    // The worker holds its own copy of the hand-off, so it stays alive after Close resets
    // handOff_.
    worker_ = std::thread([this, path, notify = std::move(notify), handOff = handOff_] {
        LoadedRecording loaded;
        try {
            loaded.path = path;
            loaded.archive = RecordingArchive::Open(path, loaded.status);
            if (loaded.archive) {
                loaded.settings = loaded.archive->Settings();
                loaded.index = std::make_shared<FrameIndex>();
                loaded.frames = handOff;
            }
        } catch (const std::bad_alloc&) {
            loaded.archive.reset();
            loaded.status = ArchiveStatus{ArchiveProblem::OutOfMemory, {}};
        }
        // The archive and index are copied before `loaded` is moved into result_, so the pass
        // keeps them whatever TakeLoaded or Close does.
        const std::shared_ptr<const RecordingArchive> archive = loaded.archive;
        const std::shared_ptr<FrameIndex> index = loaded.index;
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(loaded);
            taken_ = false;
        }
        // The notify comes before the index pass, so the first frame can show while the frames are
        // still being counted.
        if (notify) notify();
        if (archive) {
            BuildFrameIndex(archive, *index, cancel_, kAccessPointSpacing,
                            [&handOff](ByteView frame, std::uint64_t number) { handOff->Give(frame, number); });
        }
        // The hand-off ends on every path, including a failed open, so a checkpoint pass waiting
        // on it stops waiting.
        handOff->End();
    });
}

std::optional<LoadedRecording> PlaybackLoader::TakeLoaded() {
    std::lock_guard lock(mutex_);
    // Each Load's result is handed out once, as a copy; result_ itself stays for reuse by a later
    // Load of the same file.
    if (taken_ || !result_) return std::nullopt;
    taken_ = true;
    // Copying may throw bad_alloc. The caller then gets the path with an OutOfMemory status and
    // empty pointers.
    try {
        return result_;
    } catch (const std::bad_alloc&) {
        return LoadedRecording{result_->path, ArchiveStatus{ArchiveProblem::OutOfMemory, {}}, nullptr, nullptr, nullptr, {}};
    }
}

void PlaybackLoader::Close() {
    // The order matters: cancel first, end the hand-off, then join, so the join does not wait on a
    // blocked pass.
    cancel_ = true;
    if (handOff_) handOff_->End();  // a pass waiting for the checkpoints goes on to its cancel
    if (worker_.joinable()) worker_.join();
    handOff_.reset();
    std::lock_guard lock(mutex_);
    result_.reset();
    identity_.reset();
    taken_ = true;
}

}  // namespace glimwell
