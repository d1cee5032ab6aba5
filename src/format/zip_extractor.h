// Reading ZIP archives over minizip: a reader over a file or over bytes in memory, and
// ReadEntries, which takes the few entries a caller wants straight into memory. Archives are
// untrusted input: every size an archive claims is checked against the caller's limit before
// anything is allocated, and archives whose entries repeat a name or share their data are refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/byte_source.h"

namespace glimwell {

struct ZipEntryInfo {
    std::string name;                  // stored name bytes (GBK in a recording), unchanged
    std::uint64_t claimedSize = 0;     // uncompressed size as the archive states it
    std::uint64_t compressedSize = 0;  // stored size as the archive states it
    std::uint32_t crc = 0;             // CRC-32 of the uncompressed bytes
    std::uint16_t method = 0;          // 0 stored, 8 deflate
    bool isFolder = false;             // the name ends with a slash or backslash
    bool encrypted = false;
};

class ZipReader {
public:
    // Opens an archive file; IsOpen() tells whether it is a readable ZIP archive.
    explicit ZipReader(const std::filesystem::path& archive);
    // Reads an archive held in memory; the bytes must outlive the reader.
    explicit ZipReader(ByteView archive);
    // Reads an archive from a source that outlives the reader.
    explicit ZipReader(ByteSource& archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }

    // Calls `visit` for every entry in archive order until it returns false. The entry's bytes
    // can be read with ReadCurrent from inside `visit`. False when the central directory is
    // damaged before its end (the entries before the damage have been visited).
    bool ForEachEntry(const std::function<bool(const ZipEntryInfo&)>& visit);

    // Streams the current entry's bytes to `sink` in chunks of at most 64 KiB, never more than
    // the entry claims. False when the entry cannot be opened, its data is damaged or fails its
    // CRC, or `sink` returns false; the chunks delivered before stay delivered.
    bool ReadCurrent(const std::function<bool(ByteView)>& sink);

    // Where the current entry's data starts in the archive, read from its local header;
    // nothing when that header cannot be read.
    std::optional<std::uint64_t> CurrentDataOffset();

    // The archive's bytes as minizip's callbacks see them.
    struct Source;

private:
    void Open();

    std::unique_ptr<ByteSource> owned_;
    std::unique_ptr<Source> source_;
    void* handle_ = nullptr;
};

// One entry a caller wants, by its stored name bytes, and the most bytes it may take in memory.
struct EntryRequest {
    std::string_view name;
    std::uint64_t limit = 0;
};

// Why an archive, or one requested entry, gave less than asked for.
enum class EntryRefusal {
    None,
    NotAnArchive,     // unreadable, or its central directory is damaged
    TooManyEntries,   // more entries than any archive of ours holds
    DuplicateName,    // two entries with the same name: which one is meant is unclear
    SharedData,       // two entries point at the same local header
    Missing,          // no entry of that name
    OverLimit,        // the entry claims more than its limit, or more than its data can inflate to
    Damaged,          // the data did not inflate, or fails its CRC; the bytes read before stay
};

struct ReadEntry {
    Bytes bytes;
    EntryRefusal refusal = EntryRefusal::None;
};

struct ReadEntriesResult {
    EntryRefusal archive = EntryRefusal::None;  // when not None, no entry was read
    std::vector<ReadEntry> entries;             // one per request, in request order
};

// Every entry of an archive with where its data starts, and whether the archive as a whole is
// refused (not an archive, too many entries, a repeated name, a shared local header).
struct ListedEntry {
    ZipEntryInfo info;
    std::optional<std::uint64_t> dataOffset;  // nothing when its local header cannot be read
};
struct EntryList {
    EntryRefusal refusal = EntryRefusal::None;
    std::vector<ListedEntry> entries;
};
EntryList ListEntries(ZipReader& reader);

// False when an entry claims more bytes than its data can hold: more than a stored entry's
// data, or more than deflate can make of a deflated entry's.
bool ClaimIsPlausible(const ZipEntryInfo& entry);

// Reads the requested entries whole into memory. Every entry of the archive is checked first:
// a repeated name or a shared local header refuses the whole archive. An entry whose claimed
// size passes its limit is not read; reading stops when the inflated bytes pass the claimed
// size, so memory never goes beyond the sum of the limits.
ReadEntriesResult ReadEntries(ZipReader& reader, std::span<const EntryRequest> requests);

}  // namespace glimwell
