// LoadRecording and the frame list it fills.
#include "play/recording_loader.h"

#include <algorithm>
#include <string>

#include "format/recording_file.h"
#include "platform/text_codec.h"
#include "format/frame_splitter.h"

namespace glimwell {

namespace fs = std::filesystem;

void FrameList::Assign(Bytes framesEntry) {
    Clear();
    bytes_ = std::move(framesEntry);
    frames_ = SplitFrames(bytes_);
    if (frames_.empty()) Bytes().swap(bytes_);
}

ByteView FrameList::Front() const { return frames_[next_]; }

std::vector<ByteView> FrameList::Pending() const {
    std::vector<ByteView> frames;
    frames.reserve(Remaining());
    for (std::size_t i = next_; i < frames_.size(); ++i) frames.push_back(frames_[i]);
    return frames;
}

void FrameList::Clear() {
    Bytes().swap(bytes_);
    std::vector<ByteView>().swap(frames_);
    next_ = 0;
}

void FrameList::PopFront() {
    if (Empty()) return;
    if (++next_ == frames_.size()) Clear();
}

namespace {

void ApplySettings(PlaybackState& state, const PlaybackSettings& settings) {
    state.framePeriod = settings.framePeriod;
    state.overlayX = settings.overlayX;
    state.overlayY = settings.overlayY;
    state.overlayText = GbkToWide(settings.overlayText);
}

// Reads what `open` gives; every failure, out of memory included, ends in the defaults.
template <typename OpenReader>
LoadOutcome Load(PlaybackState& state, OpenReader open, const fs::path& archive, std::int32_t screenWidth,
                 std::int32_t screenHeight, const LoadLimits& limits) noexcept {
    state.frames.Clear();
    state.currentFrame = 0;
    state.frameCount = 0;
    const PlaybackSettings defaults = DefaultPlaybackSettings(screenWidth, screenHeight);
    state.framePeriod = defaults.framePeriod;
    state.overlayX = defaults.overlayX;
    state.overlayY = defaults.overlayY;
    state.overlayText.clear();
    LoadOutcome outcome;
    try {
        ZipReader reader = open();
        const EntryRequest requests[] = {{kFramesEntryName, limits.framesEntryBytes},
                                         {kConfigEntryName, limits.settingsEntryBytes}};
        ReadEntriesResult entries = ReadEntries(reader, requests);
        outcome.archive = entries.archive;
        outcome.frames = entries.entries[0].refusal;
        outcome.settings = entries.entries[1].refusal;
        // A damaged entry keeps the bytes read before the damage, as a cut-off recording plays
        // up to the cut.
        state.frames.Assign(std::move(entries.entries[0].bytes));
        const Bytes& config = entries.entries[1].bytes;
        ApplySettings(state, ReadPlaybackSettings(std::string_view(reinterpret_cast<const char*>(config.data()),
                                                                   config.size()),
                                                  screenWidth, screenHeight));
    } catch (const std::exception&) {
        // Out of memory for an entry within its limit: the recording loads without frames and
        // with the default settings.
        state.frames.Clear();
        state.framePeriod = defaults.framePeriod;
        state.overlayX = defaults.overlayX;
        state.overlayY = defaults.overlayY;
        state.overlayText.clear();
        try {
            outcome.failure = OutOfMemoryFailure(archive);
        } catch (const std::exception&) {
            outcome.failure.code = OutOfMemoryFailure({}).code;
        }
    }
    state.frameCount = static_cast<std::int32_t>(std::min<std::size_t>(state.frames.Remaining(), INT32_MAX));
    return outcome;
}

}  // namespace

LoadOutcome LoadRecording(PlaybackState& state, const fs::path& archive, std::int32_t screenWidth,
                          std::int32_t screenHeight, const LoadLimits& limits) noexcept {
    LoadOutcome outcome = Load(state, [&] { return ZipReader(archive); }, archive, screenWidth, screenHeight, limits);
    // An archive that could not be read may be a file that could not be opened: say why.
    if (outcome.archive == EntryRefusal::NotAnArchive && !outcome.failure) {
        try {
            outcome.failure = FileReadFailure(archive);
        } catch (const std::exception&) {
            outcome.failure.code = OutOfMemoryFailure({}).code;
        }
    }
    return outcome;
}

LoadOutcome LoadRecording(PlaybackState& state, ByteView archive, std::int32_t screenWidth, std::int32_t screenHeight,
                          const LoadLimits& limits) noexcept {
    return Load(state, [&] { return ZipReader(archive); }, fs::path(), screenWidth, screenHeight, limits);
}

}  // namespace glimwell
