// Writes a recording whose frames entry holds a long run of zero bytes between ordinary frames:
// a frame of hundreds of megabytes, or one that runs on for gigabytes without a delimiter, as a
// crafted file holds it. The zeros are deflated once as a piece that repeats byte for byte
// (each piece ends at a full flush, which resets the compressor), so gigabytes of frames cost
// milliseconds to write and a few megabytes of file; nothing large is ever held in memory.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "format/recording_file.h"
#include "platform/byte_io.h"

namespace glimwell::testing {

struct LongRunRecording {
    Bytes before;             // frames entry bytes before the run
    std::uint64_t zeros = 0;  // the run
    Bytes after;              // frames entry bytes after it
    std::string settings;     // the Config entry
};

namespace long_run_detail {

// Zeros deflated from a reset compressor: the same bytes every time.
constexpr std::size_t kPieceBytes = 32u << 20;

class RawDeflater {
public:
    RawDeflater() {
        if (deflateInit2(&z_, 9, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) throw std::runtime_error("deflateInit2");
    }
    ~RawDeflater() { deflateEnd(&z_); }
    // Deflates `count` copies of `data` and ends with `flush`; returns what came out.
    Bytes Deflate(ByteView data, std::size_t count, int flush) {
        Bytes out;
        std::uint8_t chunk[1 << 16];
        for (std::size_t i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            z_.next_in = const_cast<Bytef*>(data.data());
            z_.avail_in = static_cast<uInt>(data.size());
            do {
                z_.next_out = chunk;
                z_.avail_out = sizeof chunk;
                deflate(&z_, last ? flush : Z_NO_FLUSH);
                out.insert(out.end(), chunk, chunk + (sizeof chunk - z_.avail_out));
            } while (z_.avail_in > 0 || z_.avail_out == 0);
        }
        if (count == 0) {
            do {
                z_.next_out = chunk;
                z_.avail_out = sizeof chunk;
                deflate(&z_, flush);
                out.insert(out.end(), chunk, chunk + (sizeof chunk - z_.avail_out));
            } while (z_.avail_out == 0);
        }
        return out;
    }

private:
    z_stream z_{};
};

inline void Put(std::ofstream& out, ByteView bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace long_run_detail

// Writes the recording to `path`: the frames entry deflated, then the Config entry stored. An
// entry of 4 GiB or more gets the ZIP64 sizes.
inline void WriteLongRunRecording(const std::filesystem::path& path, const LongRunRecording& recording) {
    using namespace long_run_detail;
    const Bytes zeroMiB(1u << 20, 0);
    constexpr std::size_t kMiBPerPiece = kPieceBytes >> 20;
    RawDeflater deflater;
    Bytes head = deflater.Deflate(recording.before, 1, Z_FULL_FLUSH);
    const std::uint64_t pieces = recording.zeros / kPieceBytes;
    Bytes piece, again;
    if (pieces > 0) {
        piece = deflater.Deflate(zeroMiB, kMiBPerPiece, Z_FULL_FLUSH);
        if (pieces > 1) {
            again = deflater.Deflate(zeroMiB, kMiBPerPiece, Z_FULL_FLUSH);
            if (again != piece) throw std::runtime_error("deflated zeros do not repeat");
        }
    }
    // The rest of the zeros, then the bytes after the run; `pieces` pieces were deflated at most
    // twice, and the state after a full flush is the same whatever came before it.
    const std::uint64_t restZeros = recording.zeros % kPieceBytes;
    Bytes rest = deflater.Deflate(zeroMiB, static_cast<std::size_t>(restZeros >> 20), Z_NO_FLUSH);
    const Bytes restBytes = deflater.Deflate(ByteView(zeroMiB).first(restZeros & 0xFFFFF), 1, Z_NO_FLUSH);
    rest.insert(rest.end(), restBytes.begin(), restBytes.end());
    const Bytes tail = deflater.Deflate(recording.after, 1, Z_FINISH);

    // CRC-32 and sizes without holding the zeros.
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, recording.before.data(), static_cast<uInt>(recording.before.size())));
    std::uint32_t zeroCrc = 0;  // of kPieceBytes zeros
    for (std::size_t i = 0; i < kMiBPerPiece; ++i) zeroCrc = static_cast<std::uint32_t>(crc32(zeroCrc, zeroMiB.data(), 1u << 20));
    for (std::uint64_t i = 0; i < pieces; ++i) crc = static_cast<std::uint32_t>(crc32_combine(crc, zeroCrc, kPieceBytes));
    for (std::uint64_t i = 0; i < (restZeros >> 20); ++i) crc = static_cast<std::uint32_t>(crc32(crc, zeroMiB.data(), 1u << 20));
    crc = static_cast<std::uint32_t>(crc32(crc, zeroMiB.data(), static_cast<uInt>(restZeros & 0xFFFFF)));
    crc = static_cast<std::uint32_t>(crc32(crc, recording.after.data(), static_cast<uInt>(recording.after.size())));
    const std::uint64_t size = recording.before.size() + recording.zeros + recording.after.size();
    const std::uint64_t compressed = head.size() + pieces * piece.size() + rest.size() + tail.size();
    const bool zip64 = size >= 0xFFFFFFFFu || compressed >= 0xFFFFFFFFu;

    const std::string framesName(kFramesEntryName);
    const std::string configName(kConfigEntryName);
    const auto name = [](const std::string& text) { return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); };
    const Bytes settings(recording.settings.begin(), recording.settings.end());
    const auto settingsCrc = static_cast<std::uint32_t>(crc32(0, settings.data(), static_cast<uInt>(settings.size())));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Bytes header;
    ByteWriter w(header);
    Bytes extra;
    ByteWriter e(extra);
    if (zip64) { e.U16(1); e.U16(16); e.U64(size); e.U64(compressed); }
    w.U32(0x04034B50); w.U16(zip64 ? 45 : 20); w.U16(0); w.U16(8); w.U16(0); w.U16(0x21);
    w.U32(crc); w.U32(zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(compressed));
    w.U32(zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
    w.U16(static_cast<std::uint16_t>(framesName.size())); w.U16(static_cast<std::uint16_t>(extra.size()));
    w.Raw(name(framesName)); w.Raw(extra);
    Put(out, header);
    Put(out, head);
    for (std::uint64_t i = 0; i < pieces; ++i) Put(out, piece);
    Put(out, rest);
    Put(out, tail);
    const std::uint64_t configOffset = header.size() + compressed;
    header.clear();
    w.U32(0x04034B50); w.U16(20); w.U16(0); w.U16(0); w.U16(0); w.U16(0x21);
    w.U32(settingsCrc); w.U32(static_cast<std::uint32_t>(settings.size())); w.U32(static_cast<std::uint32_t>(settings.size()));
    w.U16(static_cast<std::uint16_t>(configName.size())); w.U16(0);
    w.Raw(name(configName)); w.Raw(settings);
    Put(out, header);
    const std::uint64_t centralOffset = configOffset + header.size();

    Bytes central;
    ByteWriter c(central);
    c.U32(0x02014B50); c.U16(zip64 ? 45 : 20); c.U16(zip64 ? 45 : 20); c.U16(0); c.U16(8); c.U16(0); c.U16(0x21);
    c.U32(crc); c.U32(zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(compressed));
    c.U32(zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
    c.U16(static_cast<std::uint16_t>(framesName.size())); c.U16(static_cast<std::uint16_t>(extra.size()));
    c.U16(0); c.U16(0); c.U16(0); c.U32(0); c.U32(0);
    c.Raw(name(framesName)); c.Raw(extra);
    c.U32(0x02014B50); c.U16(20); c.U16(20); c.U16(0); c.U16(0); c.U16(0); c.U16(0x21);
    c.U32(settingsCrc); c.U32(static_cast<std::uint32_t>(settings.size())); c.U32(static_cast<std::uint32_t>(settings.size()));
    c.U16(static_cast<std::uint16_t>(configName.size())); c.U16(0); c.U16(0); c.U16(0); c.U16(0); c.U32(0);
    c.U32(static_cast<std::uint32_t>(configOffset));
    c.Raw(name(configName));
    Put(out, central);
    Bytes end;
    ByteWriter d(end);
    d.U32(0x06054B50); d.U16(0); d.U16(0); d.U16(2); d.U16(2);
    d.U32(static_cast<std::uint32_t>(central.size())); d.U32(static_cast<std::uint32_t>(centralOffset)); d.U16(0);
    Put(out, end);
}

}  // namespace glimwell::testing
