// Small image files built byte by byte, with only the structure the frame reader walks
// (headers, chunk and segment lengths, end markers); checksums and pixel data are filler.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/frame_format.h"
#include "platform/byte_io.h"

namespace glimwell::testing {

// A bottom-up 32-bit BMP as recordings store it (bfSize = pixel array size); `pixels` fills
// the rows cyclically.
inline Bytes MakeBmp(std::int32_t width, std::int32_t height, ByteView pixels = {}) {
    Bytes out;
    ByteWriter w(out);
    const std::uint32_t size = static_cast<std::uint32_t>(width) * 4 * static_cast<std::uint32_t>(height < 0 ? -height : height);
    w.U8('B'); w.U8('M'); w.U32(size); w.U32(0); w.U32(54);
    w.U32(40); w.I32(width); w.I32(height); w.U16(1); w.U16(32); w.U32(0); w.Zeros(20);
    for (std::uint32_t i = 0; i < size; ++i) w.U8(pixels.empty() ? static_cast<std::uint8_t>(i * 7) : pixels[i % pixels.size()]);
    return out;
}

inline void PngChunk(ByteWriter& w, std::string_view type, ByteView data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    w.U8(length >> 24); w.U8(length >> 16 & 0xFF); w.U8(length >> 8 & 0xFF); w.U8(length & 0xFF);
    for (char c : type) w.U8(static_cast<std::uint8_t>(c));
    w.Raw(data);
    w.U32(0);  // CRC, not checked by the walker
}

inline Bytes MakePng(std::uint32_t width, std::uint32_t height, ByteView idat) {
    Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    ByteWriter w(out);
    const std::uint8_t header[13] = {static_cast<std::uint8_t>(width >> 24), static_cast<std::uint8_t>(width >> 16),
                                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                                     static_cast<std::uint8_t>(height >> 24), static_cast<std::uint8_t>(height >> 16),
                                     static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                     8, 2, 0, 0, 0};
    PngChunk(w, "IHDR", header);
    PngChunk(w, "IDAT", idat);
    PngChunk(w, "IEND", {});
    return out;
}

// SOI, an APP0 segment, a frame header, a scan whose entropy data is `scan` (FF already
// stuffed as the caller wants it), EOI.
inline Bytes MakeJpeg(std::uint16_t width, std::uint16_t height, ByteView scan) {
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46};
    const std::uint8_t frame[] = {0xFF, 0xC0, 0x00, 0x0B, 8, static_cast<std::uint8_t>(height >> 8),
                                  static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(width >> 8),
                                  static_cast<std::uint8_t>(width), 1, 1, 0x11, 0};
    const std::uint8_t scanHeader[] = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
    out.insert(out.end(), std::begin(frame), std::end(frame));
    out.insert(out.end(), std::begin(scanHeader), std::end(scanHeader));
    out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// Bytes that hold both the record trailer and the frame delimiter.
inline Bytes CollidingBytes() {
    Bytes bytes = {1, 2, 3};
    bytes.insert(bytes.end(), RegionTrailer.begin(), RegionTrailer.end());
    bytes.insert(bytes.end(), {4, 5});
    bytes.insert(bytes.end(), FrameDelimiter.begin(), FrameDelimiter.end());
    bytes.push_back(6);
    return bytes;
}

inline Bytes Record(std::int32_t x, std::int32_t y, ByteView payload) {
    Bytes out;
    AppendRegionRecord(out, x, y, payload);
    return out;
}

inline Bytes Concat(std::initializer_list<ByteView> pieces) {
    Bytes out;
    for (ByteView piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

inline const ByteView kDelimiter{FrameDelimiter};

inline Bytes ToBytesForTest(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Payloads that once slipped past the image cap: formats the recorder never writes, a BMP header
// the cap could not read, a JPEG whose frame header hides behind a stray byte. Each claims a
// huge picture or leads into a large parser.
struct BypassImage {
    const char* label;
    Bytes bytes;
};
inline std::vector<BypassImage> BypassImages() {
    Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26 + 8, 0, 0, 0};
    ByteWriter c(core);
    c.U32(12); c.U16(65535); c.U16(65535); c.U16(1); c.U16(1); c.Zeros(8 + 64);  // 12-byte core header
    Bytes longHeader = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    ByteWriter l(longHeader);
    l.U32(14 + 5000 + 8); l.U32(5000); l.I32(60000); l.I32(60000); l.U16(1); l.U16(1); l.Zeros(5000 - 16 + 8 + 64);
    Bytes gif = ToBytesForTest("GIF89a");
    gif.insert(gif.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0});
    gif.resize(64, 0);
    Bytes strayJpeg = MakeJpeg(60000, 60000, Bytes{1, 2, 3});
    strayJpeg.insert(strayJpeg.begin() + 2 + 6, 0x00);  // after the APP0 segment, before the frame header
    return {
        {"BMP core header 65535 x 65535", core},
        {"BMP header over 4096 bytes", longHeader},
        {"GIF", gif},
        {"TIFF", Concat({ToBytesForTest("II*"), Bytes(40, 0)})},
        {"ICO", Concat({Bytes{0, 0, 1, 0, 1, 0, 0, 0}, Bytes(40, 0)})},
        {"EMF", Concat({Bytes{1, 0, 0, 0, 108, 0, 0, 0}, Bytes(100, 0), ToBytesForTest(" EMF"), Bytes(40, 0)})},
        {"WMF", Concat({Bytes{0xD7, 0xCD, 0xC6, 0x9A}, Bytes(40, 0)})},
        {"JPEG with a stray byte before its frame header", strayJpeg},
        {"RLE-compressed BMP", [] { Bytes b = MakeBmp(4, 4); b[30] = 1; b[28] = 8; b[34] = 16; return b; }()},
        {"BMP claiming 60000 x 60000", [] { Bytes b = MakeBmp(2, 2); b[18] = 0x60; b[19] = 0xEA; b[22] = 0x60; b[23] = 0xEA; return b; }()},
        {"PNG claiming 70000 x 70000", MakePng(70000, 70000, Bytes(4, 0))},
    };
}

}  // namespace glimwell::testing
