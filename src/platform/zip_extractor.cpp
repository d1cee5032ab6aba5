// ZIP reading over minizip with our own I/O callbacks, so that a wide path works on Windows and
// an archive in memory (the fuzz target, tests) reads the same way as a file; entries go
// straight into memory, never to disk.
#include "platform/zip_extractor.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <variant>
#include <vector>

namespace glimwell {

namespace fs = std::filesystem;

// The archive's bytes: a file opened by the reader, or a view of memory. minizip calls the
// callbacks below with this object as both the opaque pointer and the stream.
struct ZipReader::Source {
    struct Memory {
        ByteView bytes;
        std::uint64_t position = 0;
    };
    std::variant<std::ifstream, Memory> data;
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
    if (auto* memory = std::get_if<Source::Memory>(&source->data)) {
        if (memory->position >= memory->bytes.size()) return 0;
        const std::uint64_t count = std::min<std::uint64_t>(size, memory->bytes.size() - memory->position);
        std::copy_n(memory->bytes.data() + memory->position, count, static_cast<std::uint8_t*>(buffer));
        memory->position += count;
        return static_cast<uLong>(count);
    }
    auto& file = std::get<std::ifstream>(source->data);
    file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    const auto count = static_cast<uLong>(file.gcount());
    if (file.bad()) source->failed = true;
    file.clear();  // a short read at the end is not an error; tellg and seekg must keep working
    return count;
}

uLong ZCALLBACK WriteSource(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellSource(voidpf, voidpf stream) {
    auto* source = static_cast<Source*>(stream);
    if (auto* memory = std::get_if<Source::Memory>(&source->data)) return memory->position;
    const std::streamoff position = std::get<std::ifstream>(source->data).tellg();
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long ZCALLBACK SeekSource(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* source = static_cast<Source*>(stream);
    if (auto* memory = std::get_if<Source::Memory>(&source->data)) {
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = memory->position;
        else if (origin == ZLIB_FILEFUNC_SEEK_END) base = memory->bytes.size();
        else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
        const std::uint64_t target = base + offset;
        if (target < base || target > memory->bytes.size()) return -1;
        memory->position = target;
        return 0;
    }
    auto& file = std::get<std::ifstream>(source->data);
    std::ios::seekdir dir = std::ios::beg;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) dir = std::ios::cur;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) dir = std::ios::end;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset), dir);
    if (!file) {
        file.clear();
        return -1;
    }
    return 0;
}

int ZCALLBACK CloseSource(voidpf, voidpf) { return 0; }

int ZCALLBACK SourceError(voidpf, voidpf stream) { return static_cast<Source*>(stream)->failed ? 1 : 0; }

}  // namespace

ZipReader::ZipReader(const fs::path& archive) : source_(std::make_unique<Source>()) {
    source_->data.emplace<std::ifstream>(archive, std::ios::binary);
    if (!std::get<std::ifstream>(source_->data)) return;
    Open(archive.c_str());
}

ZipReader::ZipReader(ByteView archive) : source_(std::make_unique<Source>()) {
    source_->data.emplace<Source::Memory>(Source::Memory{archive, 0});
    Open("memory");
}

void ZipReader::Open(const void* name) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenSource;
    functions.zread_file = ReadSource;
    functions.zwrite_file = WriteSource;
    functions.ztell64_file = TellSource;
    functions.zseek64_file = SeekSource;
    functions.zclose_file = CloseSource;
    functions.zerror_file = SourceError;
    functions.opaque = source_.get();
    handle_ = unzOpen2_64(name, &functions);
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

namespace {

bool ClaimIsPlausible(const ZipEntryInfo& entry) {
    if (entry.method == 0) return entry.claimedSize <= entry.compressedSize;
    return entry.compressedSize <= (UINT64_MAX - kDeflateSlack) / kMaxDeflateRatio &&
           entry.claimedSize <= entry.compressedSize * kMaxDeflateRatio + kDeflateSlack;
}

bool HasDuplicate(std::vector<std::uint64_t>& values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) != values.end();
}

}  // namespace

ReadEntriesResult ReadEntries(ZipReader& reader, std::span<const EntryRequest> requests) {
    ReadEntriesResult result;
    result.entries.resize(requests.size());
    const auto refuse = [&](EntryRefusal why) {
        result.archive = why;
        for (ReadEntry& entry : result.entries) entry = ReadEntry{{}, why};
        return result;
    };
    if (!reader.IsOpen()) return refuse(EntryRefusal::NotAnArchive);

    // First every entry's name and data offset, so that a repeated name or a shared local
    // header refuses the archive before any data is read.
    std::vector<std::string> names;
    std::vector<std::uint64_t> offsets;
    bool tooMany = false;
    const bool listed = reader.ForEachEntry([&](const ZipEntryInfo& entry) {
        if (names.size() == kMaxEntries) {
            tooMany = true;
            return false;
        }
        names.push_back(entry.name);
        if (const std::optional<std::uint64_t> offset = reader.CurrentDataOffset()) offsets.push_back(*offset);
        return true;
    });
    if (tooMany) return refuse(EntryRefusal::TooManyEntries);
    if (!listed) return refuse(EntryRefusal::NotAnArchive);
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return refuse(EntryRefusal::DuplicateName);
    if (HasDuplicate(offsets)) return refuse(EntryRefusal::SharedData);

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
