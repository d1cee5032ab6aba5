// The system services under ZipPacker: file stamps, entry name bytes, archive file callbacks for
// minizip with the system's error kept; the archive is written through to the disk as it is
// closed. One implementation per system.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace glimwell {

struct ZipFileStamp {
    std::uint32_t dosDateTime = 0;  // local time of the last change: date in the high word, time in the low
    std::uint32_t modified = 0;     // Unix times for the extended-timestamp field
    std::uint32_t accessed = 0;
    std::uint32_t created = 0;
};

bool ReadZipFileStamp(const std::filesystem::path& path, ZipFileStamp& stamp);

// The entry name bytes of a file name in code page 936.
std::string ZipEntryNameBytes(const std::filesystem::path& name);

// The archive file as minizip sees it; keeps the first system error of any call.
struct ArchiveIo {
    zlib_filefunc64_def functions{};
    std::error_code error;
    // Creating fails when the file exists already, instead of cutting it to zero.
    bool createNew = false;
};

// Fills io.functions; the path handed to zipOpen2_64 is ArchiveOpenName(path).
void InitArchiveIo(ArchiveIo& io);
const void* ArchiveOpenName(const std::filesystem::path& path);

}  // namespace glimwell
