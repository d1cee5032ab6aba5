// Native side of ZipPacker for the tests: stdio archive file with errno kept, stat times.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/text_codec.h"
#include "format/zip_file_io.h"

namespace glimwell {

namespace {

// Every callback gets the ArchiveIo that InitArchiveIo stored as minizip's opaque pointer, so this
// cast depends on that pointer being set.
ArchiveIo& IoOf(voidpf opaque) { return *static_cast<ArchiveIo*>(opaque); }

void Keep(voidpf opaque) {
    ArchiveIo& io = IoOf(opaque);
    // Only the first failure is kept, so later calls that fail as a result of it do not hide the
    // cause. When errno is 0 the failure is still recorded, as EIO, so that Error() reports it.
    if (!io.error) io.error = std::error_code(errno ? errno : EIO, std::generic_category());
}

voidpf ZCALLBACK Open(voidpf opaque, const void* filename, int) {
    // "w+b" opens for reading and writing and cuts an existing file to zero; the added "x" makes
    // fopen fail when the file already exists, which is what createNew asks for.
    std::FILE* file = std::fopen(static_cast<const char*>(filename), IoOf(opaque).createNew ? "w+bx" : "w+b");
    if (!file) Keep(opaque);
    return file;
}

uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* buffer, uLong size) {
    const std::size_t done = std::fread(buffer, 1, size, static_cast<std::FILE*>(stream));
    // A short count can just mean end of file, so only ferror counts as a failure.
    if (done < size && std::ferror(static_cast<std::FILE*>(stream))) Keep(opaque);
    return static_cast<uLong>(done);
}

uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buffer, uLong size) {
    const std::size_t done = std::fwrite(buffer, 1, size, static_cast<std::FILE*>(stream));
    if (done < size) Keep(opaque);
    return static_cast<uLong>(done);
}

ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream) {
    // ftello and fseeko take off_t rather than long, so offsets are not limited to the range of
    // long.
    const off_t position = ftello(static_cast<std::FILE*>(stream));
    if (position < 0) Keep(opaque);
    return static_cast<ZPOS64_T>(position);
}

long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
    // minizip's origin constants are mapped onto stdio's; any other value seeks from the start.
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
    if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
    if (fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) != 0) {
        Keep(opaque);
        return -1;
    }
    return 0;
}

int ZCALLBACK Close(voidpf opaque, voidpf stream) {
    std::FILE* file = static_cast<std::FILE*>(stream);
    // fflush hands stdio's buffer to the system and fsync puts it on the disk. A failure here is
    // kept, but the file is still closed.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) Keep(opaque);
    if (std::fclose(file) != 0) {
        Keep(opaque);
        return -1;
    }
    return 0;
}

// Reports a failure if any earlier call on this ArchiveIo failed, not only a call on this stream.
int ZCALLBACK Error(voidpf opaque, voidpf) { return IoOf(opaque).error ? 1 : 0; }

}  // namespace

bool ReadZipFileStamp(const std::filesystem::path& path, ZipFileStamp& stamp) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    std::tm local{};
    if (localtime_r(&info.st_mtime, &local)) {
        // tm_year counts from 1900, so subtracting 80 gives the DOS year field. Seconds are stored
        // halved: 37 s becomes 18. If localtime_r fails, dosDateTime keeps the value it had.
        const std::uint32_t date = static_cast<std::uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        const std::uint32_t time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
        stamp.dosDateTime = (date << 16) | time;
    }
    // time_t values are cut to 32 bits; st_ctime is the last status change, and it fills the
    // creation slot.
    stamp.modified = static_cast<std::uint32_t>(info.st_mtime);
    stamp.accessed = static_cast<std::uint32_t>(info.st_atime);
    stamp.created = static_cast<std::uint32_t>(info.st_ctime);
    return true;
}

// Native names are UTF-8 bytes; decoded here so that the result does not hang on the C locale.
std::string ZipEntryNameBytes(const std::filesystem::path& name) {
    const std::string& bytes = name.native();
    std::wstring wide;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the sequence length: below 0x80 none extra, below 0xE0 one, below
        // 0xF0 two, otherwise three. Masking with 0x3F >> extra keeps its payload bits, so 0xC3
        // keeps 0x03.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A sequence
        // cut off by the end of the string keeps only the bits that were read.
        for (int k = 1; k <= extra && i + k < bytes.size(); ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        wide.push_back(static_cast<wchar_t>(code));
        i += extra + 1;
    }
    return WideToGbk(wide);
}

void InitArchiveIo(ArchiveIo& io) {
    io.functions.zopen64_file = Open;
    io.functions.zread_file = Read;
    io.functions.zwrite_file = Write;
    io.functions.ztell64_file = Tell;
    io.functions.zseek64_file = Seek;
    io.functions.zclose_file = Close;
    io.functions.zerror_file = Error;
    // opaque points at io itself, so io must outlive the archive handle opened with these
    // functions.
    io.functions.opaque = &io;
}

const void* ArchiveOpenName(const std::filesystem::path& path) { return path.c_str(); }

}  // namespace glimwell
