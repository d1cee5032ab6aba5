// ZIP reading over minizip with our own I/O callbacks, so that a wide path works on Windows and
// an archive in memory (the fuzz target, tests) reads the same way as a file; entries go
// straight into memory, never to disk.
#include "format/zip_extractor.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <vector>

namespace glimwell {

namespace fs = std::filesystem;

// The archive's bytes as a position in a ByteSource. minizip calls the callbacks below with
// this object as both the opaque pointer and the stream.
struct ZipReader::Source {
    ByteSource* bytes = nullptr;
    std::uint64_t position = 0;
    bool failed = false;
};

namespace {

using Source = ZipReader::Source;

// Chunk size of entry reads: large enough for inflate to run at speed, small enough that no
// claimed size ever decides an allocation.
constexpr unsigned kReadChunk = 64 * 1024;
// A recording holds two or three entries; an archive with far more is not one of ours, and
// checking every entry of it would cost time for nothing.
constexpr std::size_t kMaxEntries = 1024;
// Deflate never expands data more than about 1032 times; a claim beyond that is a lie.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = 1024;

voidpf ZCALLBACK OpenSource(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadSource(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* source = static_cast<Source*>(stream);
    std::error_code error;
    const std::size_t count =
        source->bytes->ReadAt(source->position, std::span(static_cast<std::uint8_t*>(buffer), size), error);
    if (error) source->failed = true;
    source->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteSource(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellSource(voidpf, voidpf stream) { return static_cast<Source*>(stream)->position; }

long ZCALLBACK SeekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<Source*>(stream);
    const std::uint64_t size = source->bytes->Size();
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = source->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    const std::uint64_t target = base + offset;
    if (target < base || target > size) return -1;
    source->position = target;
    return 0;
}

int ZCALLBACK CloseSource(voidpf, voidpf) { return 0; }

int ZCALLBACK SourceError(voidpf, voidpf stream) { return static_cast<Source*>(stream)->failed ? 1 : 0; }

}  // namespace

ZipReader::ZipReader(const fs::path& archive) : source_(std::make_unique<Source>()) {
    Failure failure;
    owned_ = OpenFileSource(archive, failure);
    if (!owned_) return;
    source_->bytes = owned_.get();
    Open();
}

ZipReader::ZipReader(ByteView archive)
    : owned_(std::make_unique<MemoryByteSource>(archive)), source_(std::make_unique<Source>()) {
    source_->bytes = owned_.get();
    Open();
}

ZipReader::ZipReader(ByteSource& archive) : source_(std::make_unique<Source>()) {
    source_->bytes = &archive;
    Open();
}

void ZipReader::Open() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenSource;
    functions.zread_file = ReadSource;
    functions.zwrite_file = WriteSource;
    functions.ztell64_file = TellSource;
    functions.zseek64_file = SeekSource;
    functions.zclose_file = CloseSource;
    functions.zerror_file = SourceError;
    functions.opaque = source_.get();
    handle_ = unzOpen2_64("archive", &functions);
}

ZipReader::~ZipReader() {
    if (handle_) unzClose(handle_);
}

bool ZipReader::ForEachEntry(const std::function<bool(const ZipEntryInfo&)>& visit) {
    if (!handle_) return false;
    int status = unzGoToFirstFile(handle_);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        ZipEntryInfo entry;
        entry.name.resize(info.size_filename);
        if (info.size_filename > 0 &&
            unzGetCurrentFileInfo64(handle_, &info, entry.name.data(), static_cast<uLong>(entry.name.size()), nullptr,
                                    0, nullptr, 0) != UNZ_OK)
            return false;
        entry.claimedSize = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        entry.method = static_cast<std::uint16_t>(info.compression_method);
        entry.crc = static_cast<std::uint32_t>(info.crc);
        entry.isFolder = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        entry.encrypted = (info.flag & 1) != 0;
        if (!visit(entry)) return true;
        status = unzGoToNextFile(handle_);
    }
    return status == UNZ_END_OF_LIST_OF_FILE;
}

bool ZipReader::ReadCurrent(const std::function<bool(ByteView)>& sink) {
    if (!handle_ || unzOpenCurrentFile(handle_) != UNZ_OK) return false;
    std::vector<std::uint8_t> chunk(kReadChunk);
    bool ok = true;
    for (;;) {
        const int count = unzReadCurrentFile(handle_, chunk.data(), kReadChunk);
        if (count == 0) break;
        if (count < 0 || !sink(ByteView(chunk.data(), static_cast<std::size_t>(count)))) {
            ok = false;
            break;
        }
    }
    // Reports a CRC mismatch once the whole entry has been read.
    if (unzCloseCurrentFile(handle_) != UNZ_OK) ok = false;
    return ok;
}

std::optional<std::uint64_t> ZipReader::CurrentDataOffset() {
    if (!handle_ || unzOpenCurrentFile(handle_) != UNZ_OK) return std::nullopt;
    const ZPOS64_T offset = unzGetCurrentFileZStreamPos64(handle_);
    unzCloseCurrentFile(handle_);
    return offset;
}

bool ClaimIsPlausible(const ZipEntryInfo& entry) {
    if (entry.method == 0) return entry.claimedSize <= entry.compressedSize;
    return entry.compressedSize <= (UINT64_MAX - kDeflateSlack) / kMaxDeflateRatio &&
           entry.claimedSize <= entry.compressedSize * kMaxDeflateRatio + kDeflateSlack;
}

namespace {

bool HasDuplicate(std::vector<std::uint64_t>& values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) != values.end();
}

}  // namespace

EntryList ListEntries(ZipReader& reader) {
    EntryList list;
    if (!reader.IsOpen()) {
        list.refusal = EntryRefusal::NotAnArchive;
        return list;
    }
    // First every entry's name and data offset, so that a repeated name or a shared local
    // header refuses the archive before any data is read.
    bool tooMany = false;
    const bool listed = reader.ForEachEntry([&](const ZipEntryInfo& entry) {
        if (list.entries.size() == kMaxEntries) {
            tooMany = true;
            return false;
        }
        list.entries.push_back(ListedEntry{entry, reader.CurrentDataOffset()});
        return true;
    });
    std::vector<std::string> names;
    std::vector<std::uint64_t> offsets;
    for (const ListedEntry& entry : list.entries) {
        names.push_back(entry.info.name);
        if (entry.dataOffset) offsets.push_back(*entry.dataOffset);
    }
    std::sort(names.begin(), names.end());
    if (tooMany) list.refusal = EntryRefusal::TooManyEntries;
    else if (!listed) list.refusal = EntryRefusal::NotAnArchive;
    else if (std::adjacent_find(names.begin(), names.end()) != names.end()) list.refusal = EntryRefusal::DuplicateName;
    else if (HasDuplicate(offsets)) list.refusal = EntryRefusal::SharedData;
    if (list.refusal != EntryRefusal::None) list.entries.clear();
    return list;
}

ReadEntriesResult ReadEntries(ZipReader& reader, std::span<const EntryRequest> requests) {
    ReadEntriesResult result;
    result.entries.resize(requests.size());
    const EntryList list = ListEntries(reader);
    if (list.refusal != EntryRefusal::None) {
        result.archive = list.refusal;
        for (ReadEntry& entry : result.entries) entry = ReadEntry{{}, list.refusal};
        return result;
    }

    for (ReadEntry& entry : result.entries) entry.refusal = EntryRefusal::Missing;
    reader.ForEachEntry([&](const ZipEntryInfo& info) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (info.name != requests[i].name) continue;
            ReadEntry& out = result.entries[i];
            if (info.isFolder || info.encrypted) {
                out.refusal = EntryRefusal::Damaged;
            } else if (info.claimedSize > requests[i].limit || !ClaimIsPlausible(info)) {
                out.refusal = EntryRefusal::OverLimit;
            } else {
                out.refusal = EntryRefusal::None;
                out.bytes.reserve(static_cast<std::size_t>(info.claimedSize));
                const bool whole = reader.ReadCurrent([&](ByteView chunk) {
                    if (chunk.size() > info.claimedSize - out.bytes.size()) return false;
                    out.bytes.insert(out.bytes.end(), chunk.begin(), chunk.end());
                    return true;
                });
                if (!whole) out.refusal = EntryRefusal::Damaged;
            }
        }
        return true;
    });
    return result;
}

}  // namespace glimwell
