// Windows side of ZipPacker: wide paths through CreateFileW, file times from the file system,
// and GetLastError kept for the message that names the reason of a failure.
#include <windows.h>

#include "platform/text_codec.h"
#include "format/zip_file_io.h"

namespace glimwell {

namespace {

// The FILETIME counts 100 ns ticks. Removing the epoch gap and dividing by 10^7 gives Unix
// seconds, cut to 32 bits. Times before the Unix epoch give 0.
std::uint32_t UnixTime(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    constexpr std::uint64_t kEpochDifference = 116444736000000000ull;  // 1601-01-01 to 1970-01-01 in 100 ns
    if (value.QuadPart < kEpochDifference) return 0;
    return static_cast<std::uint32_t>((value.QuadPart - kEpochDifference) / 10000000ull);
}

ArchiveIo& IoOf(voidpf opaque) { return *static_cast<ArchiveIo*>(opaque); }

void Keep(voidpf opaque) {
    ArchiveIo& io = IoOf(opaque);
    // system_category makes the error's message name the Windows reason for GetLastError's code.
    if (!io.error) io.error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

voidpf ZCALLBACK Open(voidpf opaque, const void* filename, int) {
    // Share mode 0 keeps other handles off the file while the archive is written. CREATE_NEW fails
    // when the file exists; CREATE_ALWAYS cuts it to zero.
    HANDLE file = CreateFileW(static_cast<const wchar_t*>(filename), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              IoOf(opaque).createNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Keep(opaque);
        // minizip treats a null stream as a failed open, and INVALID_HANDLE_VALUE is not null, so
        // it is turned into nullptr.
        return nullptr;
    }
    return file;
}

uLong ZCALLBACK Read(voidpf opaque, voidpf stream, void* buffer, uLong size) {
    DWORD done = 0;
    // On failure, done holds what was transferred before the error, so minizip sees a short count.
    if (!ReadFile(stream, buffer, size, &done, nullptr)) Keep(opaque);
    return done;
}

uLong ZCALLBACK Write(voidpf opaque, voidpf stream, const void* buffer, uLong size) {
    DWORD done = 0;
    if (!WriteFile(stream, buffer, size, &done, nullptr)) Keep(opaque);
    return done;
}

ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf stream) {
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(stream, zero, &position, FILE_CURRENT)) {
        Keep(opaque);
        // The all-ones value is the failure marker minizip receives in place of a position.
        return static_cast<ZPOS64_T>(-1);
    }
    return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD method = FILE_BEGIN;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) method = FILE_CURRENT;
    if (origin == ZLIB_FILEFUNC_SEEK_END) method = FILE_END;
    LARGE_INTEGER distance;
    // The unsigned offset is reinterpreted as a signed distance. The new position is not asked
    // for, hence the null out-pointer.
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(stream, distance, nullptr, method)) {
        Keep(opaque);
        return -1;
    }
    return 0;
}

int ZCALLBACK Close(voidpf opaque, voidpf stream) {
    // The archive is renamed into place next: its tail and central directory must be on the
    // disk first, or a power cut could leave a damaged archive under the final name.
    if (!FlushFileBuffers(stream)) Keep(opaque);
    // The handle is closed even when the flush failed; that flush error is already kept and makes
    // Error() report it.
    if (!CloseHandle(stream)) {
        Keep(opaque);
        return -1;
    }
    return 0;
}

// Reports a failure if any earlier call on this ArchiveIo failed, not only a call on this stream.
int ZCALLBACK Error(voidpf opaque, voidpf) { return IoOf(opaque).error ? 1 : 0; }

}  // namespace

bool ReadZipFileStamp(const std::filesystem::path& path, ZipFileStamp& stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    FILETIME local;
    WORD dosDate = 0, dosTime = 0;
    // The DOS stamp is built from local time. When either conversion fails, dosDateTime keeps the
    // value it had.
    if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &dosDate, &dosTime))
        stamp.dosDateTime = (static_cast<std::uint32_t>(dosDate) << 16) | dosTime;
    // The Unix stamps come from the UTC file times, not the local ones.
    stamp.modified = UnixTime(data.ftLastWriteTime);
    stamp.accessed = UnixTime(data.ftLastAccessTime);
    stamp.created = UnixTime(data.ftCreationTime);
    return true;
}

// On Windows the native name is already wide, so it goes straight to GBK.
std::string ZipEntryNameBytes(const std::filesystem::path& name) { return WideToGbk(name.native()); }

void InitArchiveIo(ArchiveIo& io) {
    io.functions.zopen64_file = Open;
    io.functions.zread_file = Read;
    io.functions.zwrite_file = Write;
    io.functions.ztell64_file = Tell;
    io.functions.zseek64_file = Seek;
    io.functions.zclose_file = Close;
    io.functions.zerror_file = Error;
    io.functions.opaque = &io;
}

// The pointer is the wide string Open casts back. It stays valid only while `path` lives, which
// covers zipOpen2_64's call.
const void* ArchiveOpenName(const std::filesystem::path& path) { return path.c_str(); }

}  // namespace glimwell
