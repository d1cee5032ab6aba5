// Packs a folder into a ZIP archive through minizip. Deflate runs here (raw mode of minizip) so
// that the general-purpose flags stay 0 at level 8, which minizip would otherwise mark as
// "maximum compression".
#include "format/zip_packer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/byte_io.h"
#include "format/zip_file_io.h"

namespace glimwell {

namespace fs = std::filesystem;

namespace {

// Used with raw deflate, 15-bit window, memory level 8 and the default strategy in AddFileEntry.
constexpr int kCompressionLevel = 8;
constexpr unsigned long kVersionMadeBy = 0x0B17;     // host NTFS, format 2.3
constexpr std::uint16_t kExtendedTimestampId = 0x5455;
constexpr std::uint8_t kTimestampFlags = 7;          // modification, access and creation time present
constexpr std::uint32_t kFileAttributes = 0x20;      // FILE_ATTRIBUTE_ARCHIVE
constexpr std::uint32_t kFolderAttributes = 0x10;    // FILE_ATTRIBUTE_DIRECTORY
constexpr std::size_t kChunkSize = 256 * 1024;       // read and deflate step

class ZipArchive {
public:
    // The functions and createNew must be set before zipOpen2_64, because it opens the file
    // through them. On failure the handle stays null, and Get() shows it.
    ZipArchive(const fs::path& path, ArchiveIo& io, bool createNew = false) {
        InitArchiveIo(io);
        io.createNew = createNew;
        handle_ = zipOpen2_64(ArchiveOpenName(path), APPEND_STATUS_CREATE, nullptr, &io.functions);
    }
    ~ZipArchive() { Close(); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    zipFile Get() const { return handle_; }
    // std::exchange nulls the handle first, so a second Close, or the one in the destructor, does
    // nothing. zipClose writes the central directory, and the file callbacks' Close flushes it to
    // disk.
    bool Close() {
        if (!handle_) return true;
        const int rc = zipClose(std::exchange(handle_, nullptr), nullptr);
        return rc == ZIP_OK;
    }

private:
    zipFile handle_ = nullptr;
};

struct ExtraFields {
    Bytes local;
    Bytes central;
};

ExtraFields TimestampFields(const ZipFileStamp& stamp) {
    ExtraFields fields;
    ByteWriter local(fields.local);
    local.U16(kExtendedTimestampId);
    // 13 is the flag byte plus three 4-byte times. The central copy keeps the same flags but
    // carries only the modification time, hence 5.
    local.U16(13);
    local.U8(kTimestampFlags);
    local.U32(stamp.modified);
    local.U32(stamp.accessed);
    local.U32(stamp.created);
    ByteWriter central(fields.central);
    central.U16(kExtendedTimestampId);
    central.U16(5);
    central.U8(kTimestampFlags);
    central.U32(stamp.modified);
    return fields;
}

// The system error kept by the file callbacks is preferred, because it names the real cause.
std::error_code ErrorOr(const ArchiveIo& io, std::errc fallback) {
    return io.error ? io.error : std::make_error_code(fallback);
}

class Packer {
public:
    Packer(ArchiveIo& io, zipFile zip, const ZipPacker::PackProgress& progress,
           const ZipPacker::ByteProgress& byteProgress, std::size_t total, std::uint64_t totalBytes)
        : io_(io), zip_(zip), progress_(progress), byteProgress_(byteProgress), total_(total), totalBytes_(totalBytes) {}

    // One level is walked, and subfolders recurse with a longer prefix: "a/" then "a/b/". A
    // folder's own entry is written before its contents. The first failure stops the whole walk,
    // so later siblings are not added.
    Failure AddFolderContents(const fs::path& folder, const std::string& prefix) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            const std::string name = prefix + ZipEntryNameBytes(path.filename());
            Failure step;
            // An error while checking the type ends the loop and is reported against `folder`
            // below.
            const bool isFolder = it->is_directory(ec);
            if (ec) break;
            if (isFolder) {
                step = AddFolderEntry(path, name + "/");
                if (!step) {
                    Advance();
                    step = AddFolderContents(path, name + "/");
                }
            } else {
                step = AddFileEntry(path, name);
                if (!step) Advance();
            }
            if (step) return step;
        }
        if (ec) return {ec, folder};
        return {};
    }

    // The named files of `folder` at the archive's root; names that are not there are passed over.
    Failure AddFiles(const fs::path& folder, const std::vector<fs::path>& names) {
        for (const fs::path& name : names) {
            const fs::path path = folder / name;
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) continue;
            if (Failure step = AddFileEntry(path, ZipEntryNameBytes(name))) return step;
            Advance();
        }
        return {};
    }

private:
    // Percent is whole items: 3 of 8 gives 37. A zero total reports nothing, which avoids dividing
    // by zero.
    void Advance() {
        ++done_;
        if (progress_ && total_ > 0) progress_(static_cast<int>(done_ * 100 / total_));
    }

    // raw = 1 makes minizip write the given bytes as they are; method 0 or Z_DEFLATED is only what
    // the header records. zip64 is chosen up front because the local header is written before any
    // data.
    bool OpenEntry(const std::string& name, const ZipFileStamp& stamp, bool deflated, std::uint32_t attributes,
                   bool zip64) {
        const ExtraFields extra = TimestampFields(stamp);
        zip_fileinfo info{};
        info.dosDate = stamp.dosDateTime;
        info.external_fa = attributes;
        // Level 0 keeps minizip from setting the compression-option flag bits; the data arrive
        // already deflated (raw mode).
        return zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, extra.local.data(),
                                       static_cast<uInt>(extra.local.size()), extra.central.data(),
                                       static_cast<uInt>(extra.central.size()), nullptr,
                                       deflated ? Z_DEFLATED : 0, 0, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr,
                                       0, kVersionMadeBy, 0, zip64 ? 1 : 0) == ZIP_OK;
    }

    Failure AddFolderEntry(const fs::path& path, const std::string& name) {
        ZipFileStamp stamp;
        // A failed stamp read leaves the stamp's zero values in the entry.
        ReadZipFileStamp(path, stamp);
        // A folder entry has no data, so it is closed raw with size 0 and CRC 0.
        if (!OpenEntry(name, stamp, false, kFolderAttributes, false) || zipCloseFileInZipRaw64(zip_, 0, 0) != ZIP_OK)
            return {ErrorOr(io_, std::errc::io_error), path};
        return {};
    }

    Failure AddFileEntry(const fs::path& path, const std::string& name) {
        std::error_code ec;
        // The size is read before the entry opens, to pick zip64 for the local header.
        const std::uint64_t size = fs::file_size(path, ec);
        if (ec) return {ec, path};
        ZipFileStamp stamp;
        ReadZipFileStamp(path, stamp);
        std::ifstream in(path, std::ios::binary);
        if (!in) return {std::make_error_code(std::errc::permission_denied), path};

        // Names ending like compressed archives are stored as they are; all other files are
        // deflated.
        const bool deflated = !IsStoredName(name);
        if (!OpenEntry(name, stamp, deflated, kFileAttributes, EntryNeedsZip64(size)))
            return {ErrorOr(io_, std::errc::io_error), path};

        z_stream stream{};
        // The negative window size gives raw deflate with no zlib header or trailer, as ZIP
        // entries hold.
        if (deflated && deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return {std::make_error_code(std::errc::not_enough_memory), path};
        // Ends the deflate stream on every return path below, including early failures.
        struct StreamEnd {
            z_stream* s;
            ~StreamEnd() {
                if (s) deflateEnd(s);
            }
        } streamEnd{deflated ? &stream : nullptr};

        std::vector<std::uint8_t> input(kChunkSize);
        std::vector<std::uint8_t> output(kChunkSize);
        // In raw mode minizip neither counts nor checksums, so the CRC and uncompressed size are
        // kept here and passed to zipCloseFileInZipRaw64.
        uLong crc = crc32(0, nullptr, 0);
        std::uint64_t read = 0;
        bool finished = false;
        while (!finished) {
            in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (in.bad()) return {std::make_error_code(std::errc::io_error), path};
            read += got;
            bytesDone_ += got;
            if (byteProgress_) byteProgress_(bytesDone_, totalBytes_);
            crc = crc32(crc, input.data(), static_cast<uInt>(got));
            // A short read marks the last chunk. A file of exactly 512 KiB takes three reads, the
            // last getting 0 bytes, so Z_FINISH runs with no input.
            finished = got < input.size();
            if (!deflated) {
                if (got > 0 && zipWriteInFileInZip(zip_, input.data(), static_cast<unsigned>(got)) != ZIP_OK)
                    return {ErrorOr(io_, std::errc::io_error), path};
                continue;
            }
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
            const int flush = finished ? Z_FINISH : Z_NO_FLUSH;
            int rc;
            // deflate is called again while it filled the whole output buffer, since more output
            // may be pending; on the last chunk it also continues until Z_STREAM_END.
            do {
                stream.next_out = output.data();
                stream.avail_out = static_cast<uInt>(output.size());
                rc = deflate(&stream, flush);
                const std::size_t produced = output.size() - stream.avail_out;
                if (produced > 0 &&
                    zipWriteInFileInZip(zip_, output.data(), static_cast<unsigned>(produced)) != ZIP_OK)
                    return {ErrorOr(io_, std::errc::io_error), path};
            } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        }
        // A file that changed size while it was read would give an entry that disagrees with its
        // header; that only happens when something else writes into the folder.
        if (read != size && EntryNeedsZip64(read) != EntryNeedsZip64(size))
            return {std::make_error_code(std::errc::file_too_large), path};
        // The recorded size is what was actually read, not what file_size said earlier.
        if (zipCloseFileInZipRaw64(zip_, read, crc) != ZIP_OK) return {ErrorOr(io_, std::errc::io_error), path};
        return {};
    }

    ArchiveIo& io_;
    zipFile zip_;
    const ZipPacker::PackProgress& progress_;
    const ZipPacker::ByteProgress& byteProgress_;
    std::size_t total_;
    std::uint64_t totalBytes_;
    std::size_t done_ = 0;
    std::uint64_t bytesDone_ = 0;
};

// The items (files and folders) on all levels below `folder`, and the bytes of its files.
std::size_t CountItems(const fs::path& folder, std::uint64_t& bytes, std::error_code& ec) {
    // Counts every file and folder at any depth, so that each Advance moves the percentage toward
    // 100. Sizes that cannot be read are left out of `bytes`.
    std::size_t count = 0;
    bytes = 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ++count;
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const std::uintmax_t size = it->file_size(sizeError);
            if (!sizeError) bytes += size;
        }
    }
    return count;
}

// "x.zip" becomes "x.zip.partial", written next to the final archive.
fs::path PartialName(const fs::path& archive) {
    fs::path partial = archive;
    partial += ".partial";
    return partial;
}

}  // namespace

// Only the tail is compared, with the name's bytes lowered as ASCII: "Data.ZIP" matches ".zip", so
// it is stored.
bool IsStoredName(std::string_view nameBytes) {
    static constexpr std::array<std::string_view, 8> kStored = {".z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    return std::any_of(kStored.begin(), kStored.end(), [&](std::string_view ext) {
        if (nameBytes.size() < ext.size()) return false;
        const std::string_view tail = nameBytes.substr(nameBytes.size() - ext.size());
        return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
        });
    });
}

bool EntryNeedsZip64(std::uint64_t size) {
    // deflateBound for the default memory level: stored blocks add 5 bytes per 16 KiB, plus the
    // stream's few end bytes.
    const std::uint64_t bound = size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
    // Example: 4,293,918,720 bytes, just under 4 GiB, gives a bound of 4,295,229,260, which is
    // past the 32-bit field, so zip64 is used. The all-ones value itself marks zip64, hence >=.
    return bound >= 0xFFFFFFFFull;
}

// The archive is written under a partial name, then closed, then moved onto the final name. On any
// failure the partial file is removed, so the final name is only written after a complete close.
Failure ZipPacker::PackFolder(const fs::path& source, const fs::path& archive) {
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return {ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory), source};
    std::uint64_t totalBytes = 0;
    const std::size_t total = CountItems(source, totalBytes, ec);
    if (ec) return {ec, source};

    const fs::path partial = PartialName(archive);
    Failure result;
    {
        ArchiveIo io;
        // The inner block ends the ZipArchive and its ArchiveIo before the move, so the file is
        // closed by then.
        ZipArchive zip(partial, io);
        if (!zip.Get()) {
            result = {ErrorOr(io, std::errc::io_error), archive};
        } else {
            Packer packer(io, zip.Get(), progress_, byteProgress_, total, totalBytes);
            result = packer.AddFolderContents(source, "");
            // Closing here writes the central directory and syncs the file, so a close failure
            // still counts against this pack.
            const bool closed = zip.Close();
            if (!result && !closed) result = {ErrorOr(io, std::errc::io_error), archive};
            // A failed write of the archive names the archive, not the entry being added.
            if (result && io.error) result = {io.error, archive};
        }
    }
    if (!result) {
        // A failed move names the archive, and the partial file is then removed below.
        if (const std::error_code moved = moves_->Move(partial, archive, true)) result = {moved, archive};
    }
    // Removal uses ec, so a failed removal does not replace the reported failure.
    if (result) fs::remove(partial, ec);
    return result;
}

// Writes the archive in place with createNew, so an existing file makes the open fail instead of
// being overwritten.
Failure ZipPacker::PackFiles(const fs::path& folder, const std::vector<fs::path>& names, const fs::path& archive) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return {ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory), folder};
    std::size_t total = 0;
    std::uint64_t totalBytes = 0;
    // Only names whose size can be read are counted. AddFiles also passes over names that are not
    // regular files, so the total can run ahead of what is added.
    for (const fs::path& name : names) {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(folder / name, sizeError);
        if (sizeError) continue;
        ++total;
        totalBytes += size;
    }
    Failure result;
    bool created = false;
    {
        ArchiveIo io;
        ZipArchive zip(archive, io, true);
        if (!zip.Get()) {
            result = {ErrorOr(io, std::errc::io_error), archive};
        } else {
            created = true;
            Packer packer(io, zip.Get(), progress_, byteProgress_, total, totalBytes);
            result = packer.AddFiles(folder, names);
            const bool closed = zip.Close();
            if (!result && !closed) result = {ErrorOr(io, std::errc::io_error), archive};
            if (result && io.error) result = {io.error, archive};
        }
    }
    // Only an archive this call created is removed, so a file that already stood under that name
    // is never deleted.
    if (result && created) fs::remove(archive, ec);
    return result;
}

}  // namespace glimwell
