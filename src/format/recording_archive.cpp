// Opening a recording: the central directory's checks through ListEntries, the frames entry's
// place, and the settings entry read whole (it is a few dozen bytes).
#include "format/recording_archive.h"

#include <new>

#include "format/ini_reader.h"
#include "format/recording_file.h"
#include "format/zip_extractor.h"

namespace glimwell {

namespace {

// Any other refusal, including NotAnArchive itself, is reported as NotAnArchive.
ArchiveProblem ProblemOf(EntryRefusal refusal) {
    switch (refusal) {
    case EntryRefusal::TooManyEntries: return ArchiveProblem::TooManyEntries;
    case EntryRefusal::DuplicateName: return ArchiveProblem::DuplicateName;
    case EntryRefusal::SharedData: return ArchiveProblem::SharedData;
    default: return ArchiveProblem::NotAnArchive;
    }
}

// These are the ZIP method numbers: 0 means stored and 8 means deflated.
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

}  // namespace

// True only for problems that arise while the frames entry's data is being read; every other
// problem refuses the archive at Open.
bool ProblemAfterFrames(ArchiveProblem problem) {
    switch (problem) {
    case ArchiveProblem::Truncated:
    case ArchiveProblem::Damaged:
    case ArchiveProblem::CrcMismatch:
    case ArchiveProblem::FrameTooLarge:
    case ArchiveProblem::ReadFailed:
    case ArchiveProblem::OutOfMemory:
        return true;
    default:
        return false;
    }
}

std::wstring ArchiveProblemText(const ArchiveStatus& status) {
    switch (status.problem) {
    case ArchiveProblem::None: return L"";
    case ArchiveProblem::OpenFailed:
    // These two carry the system's code, so the text comes from ReasonText and not from a fixed
    // message.
    case ArchiveProblem::ReadFailed: return ReasonText(status.system);
    case ArchiveProblem::NotAnArchive: return L"这不是录像文件（无法读取压缩包目录）";
    case ArchiveProblem::TooManyEntries: return L"这不是录像文件（压缩包条目过多）";
    case ArchiveProblem::DuplicateName: return L"录像文件中有重名的条目，已拒绝";
    case ArchiveProblem::SharedData: return L"录像文件中有共用数据的条目，已拒绝";
    case ArchiveProblem::NoFrames: return L"录像文件中没有画面数据";
    case ArchiveProblem::RefusedEntry: return L"录像的画面数据无法读取（条目被拒绝）";
    case ArchiveProblem::Truncated: return L"录像文件不完整，其余部分已损坏（文件被截断）";
    case ArchiveProblem::Damaged: return L"录像的画面数据已损坏，其余部分无法读取";
    case ArchiveProblem::CrcMismatch: return L"录像的画面数据校验不符，录像已损坏";
    case ArchiveProblem::FrameTooLarge: return L"录像中有过大的帧，已跳过";
    case ArchiveProblem::OutOfMemory: return L"内存不足";
    }
    // This is reached only by a value outside the enumerators.
    return L"";
}

std::shared_ptr<const RecordingArchive> RecordingArchive::Open(const std::filesystem::path& path,
                                                               ArchiveStatus& status) {
    // Resetting first means a reused status never keeps a problem from an earlier call.
    status = {};
    Failure failure;
    std::unique_ptr<ByteSource> source;
    try {
        source = OpenFileSource(path, failure);
    } catch (const std::bad_alloc&) {
        status.problem = ArchiveProblem::OutOfMemory;
        return nullptr;
    }
    if (!source) {
        status = ArchiveStatus{ArchiveProblem::OpenFailed, failure.code};
        return nullptr;
    }
    return Open(std::shared_ptr<ByteSource>(std::move(source)), status);
}

std::shared_ptr<const RecordingArchive> RecordingArchive::Open(std::shared_ptr<ByteSource> source,
                                                               ArchiveStatus& status) {
    status = {};
    try {
        // The constructor is private, so make_shared cannot reach it; plain new is used instead.
        std::shared_ptr<RecordingArchive> archive(new RecordingArchive());
        archive->source_ = std::move(source);
        // The reader borrows source_, so source_ must be assigned before the reader is built.
        ZipReader reader(*archive->source_);
        const EntryList list = ListEntries(reader);
        if (list.refusal != EntryRefusal::None) {
            status.problem = ProblemOf(list.refusal);
            return nullptr;
        }
        const ListedEntry* frames = nullptr;
        // The last match is kept, but ListEntries has already refused repeated names, so at most
        // one entry matches.
        for (const ListedEntry& entry : list.entries)
            if (entry.info.name == kFramesEntryName) frames = &entry;
        if (!frames) {
            status.problem = ArchiveProblem::NoFrames;
            return nullptr;
        }
        const ZipEntryInfo& info = frames->info;
        // A missing dataOffset means the entry's data could not be opened while listing. A stored
        // entry must claim exactly the bytes it holds.
        if (info.isFolder || info.encrypted || (info.method != kStored && info.method != kDeflated) ||
            !ClaimIsPlausible(info) || !frames->dataOffset ||
            (info.method == kStored && info.claimedSize != info.compressedSize)) {
            status.problem = ArchiveProblem::RefusedEntry;
            return nullptr;
        }
        archive->frames_ = FramesEntryInfo{*frames->dataOffset, info.compressedSize, info.claimedSize, info.crc,
                                           info.method == kDeflated};

        // The sound tracks and an old recording's Music: an entry refused here is left out, and
        // the pictures still play.
        for (const ListedEntry& entry : list.entries) {
            const ZipEntryInfo& e = entry.info;
            // The frames entry also passes through this loop, but its name matches no sound or
            // music name.
            if (e.isFolder || e.encrypted || (e.method != kStored && e.method != kDeflated) || !ClaimIsPlausible(e) ||
                !entry.dataOffset || (e.method == kStored && e.claimedSize != e.compressedSize))
                continue;
            const FramesEntryInfo found{*entry.dataOffset, e.compressedSize, e.claimedSize, e.crc,
                                        e.method == kDeflated};
            for (SoundSource source : kSoundSources)
                if (e.name == SoundEntryName(source)) archive->sound_[static_cast<int>(source)] = found;
            if (e.name == kMusicEntryName) archive->music_ = found;
        }

        // The settings: read whole within their limit; any refusal leaves them empty.
        reader.ForEachEntry([&](const ZipEntryInfo& entry) {
            if (entry.name != kConfigEntryName) return true;
            if (entry.isFolder || entry.encrypted || entry.claimedSize > kMaxSettingsBytes || !ClaimIsPlausible(entry))
                return false;
            std::string& text = archive->settings_;
            const bool whole = reader.ReadCurrent([&](ByteView chunk) {
                // Appends happen only when a chunk fits, so text never grows past claimedSize and
                // the subtraction cannot wrap. With a claim of 40 bytes, a 50-byte chunk is
                // refused.
                if (chunk.size() > entry.claimedSize - text.size()) return false;
                text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                return true;
            });
            // A short read, a refused chunk or a CRC failure leaves the settings empty, so they
            // take their defaults.
            if (!whole) text.clear();
            return false;
        });
        return archive;
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in the listing or reading releases the partly built
        // archive.
        status.problem = ArchiveProblem::OutOfMemory;
        return nullptr;
    }
}

}  // namespace glimwell
