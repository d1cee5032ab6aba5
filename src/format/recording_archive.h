// RecordingArchive: a .vx file opened for reading. It finds the frames entry and the settings
// entry by the central directory, with every check an untrusted archive needs (entry count,
// repeated names, entries sharing a local header, sizes the data cannot hold), and reads the
// small settings entry into memory. The frames entry is never taken whole: FrameStream
// (format/frame_stream.h) reads it from the file as it goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "format/sound_tracks.h"
#include "platform/byte_source.h"
#include "platform/failure.h"

namespace glimwell {

// Why a recording, or the rest of its frames, could not be read. The first group refuses the
// whole archive; the second ends a frame stream after the frames read before it.
enum class ArchiveProblem {
    None,
    OpenFailed,      // the file did not open: the system's reason is in `system`
    NotAnArchive,    // no readable central directory
    TooManyEntries,  // more entries than any recording of ours holds
    DuplicateName,   // two entries of one name: which one is meant is unclear
    SharedData,      // two entries point at the same local header
    NoFrames,        // no frames entry
    RefusedEntry,    // the frames entry is a folder, encrypted, of an unknown method, or claims a
                     // size its data cannot hold
    // After frames:
    Truncated,       // the entry's data ends before the entry does (a file cut short)
    Damaged,         // the compressed data is broken, or inflates beyond its claimed size
    CrcMismatch,     // every byte read, but the CRC-32 differs from the one stored
    FrameTooLarge,   // a frame is larger than a frame stream holds; it was skipped
    ReadFailed,      // the system failed a read: its reason is in `system`
    OutOfMemory,
};

struct ArchiveStatus {
    ArchiveProblem problem = ArchiveProblem::None;
    std::error_code system;  // the system's code for OpenFailed and ReadFailed

    explicit operator bool() const { return problem != ArchiveProblem::None; }
};

// True for the problems that leave the frames read before them playable.
bool ProblemAfterFrames(ArchiveProblem problem);

// The reader's reason in the user's words, for example "录像数据不完整（文件被截断）"; for
// OpenFailed and ReadFailed the system's own words.
std::wstring ArchiveProblemText(const ArchiveStatus& status);

// Where an entry's data lies (the frames entry's, or a sound track's) and what the central
// directory says of it.
struct FramesEntryInfo {
    std::uint64_t dataOffset = 0;      // first byte of the entry's data in the archive
    std::uint64_t compressedSize = 0;  // bytes of data in the archive
    std::uint64_t size = 0;            // inflated size as claimed (checked as the data is read)
    std::uint32_t crc = 0;             // CRC-32 of the inflated bytes
    bool deflated = false;             // method 8; otherwise stored (method 0)
};

class RecordingArchive {
public:
    // Opens the recording at `path`. Nothing, and why in `status`, when it cannot be read.
    static std::shared_ptr<const RecordingArchive> Open(const std::filesystem::path& path, ArchiveStatus& status);
    // Reads an archive from any source (memory for tests and the fuzz target).
    static std::shared_ptr<const RecordingArchive> Open(std::shared_ptr<ByteSource> source, ArchiveStatus& status);

    const FramesEntryInfo& Frames() const { return frames_; }
    // The settings entry's bytes; empty when it is missing, refused or larger than
    // kMaxSettingsBytes (the settings then take their defaults).
    const std::string& Settings() const { return settings_; }
    // The entry of a source's sound track (format/sound_tracks.h); nothing when the archive has
    // none or refuses it as it would refuse a frames entry. Read it with OpenEntrySupply
    // (format/entry_supply.h).
    const FramesEntryInfo* SoundEntry(SoundSource source) const {
        const auto& found = sound_[static_cast<int>(source)];
        return found ? &*found : nullptr;
    }
    // An old recording's "Music" entry (a WAV, format/wave_file.h), with the same checks; nothing
    // when there is none.
    const FramesEntryInfo* MusicEntry() const { return music_ ? &*music_ : nullptr; }
    // Reads at offsets of the archive, from any thread.
    ByteSource& Source() const { return *source_; }

private:
    RecordingArchive() = default;
    std::shared_ptr<ByteSource> source_;
    FramesEntryInfo frames_;
    std::string settings_;
    std::optional<FramesEntryInfo> sound_[2];
    std::optional<FramesEntryInfo> music_;
};

}  // namespace glimwell
