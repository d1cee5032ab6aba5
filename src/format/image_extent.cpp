// Walks BMP, PNG and JPEG headers with bounds-checked reads; never trusts a length or size
// field beyond the bytes at hand.
#include "format/image_extent.h"

#include <algorithm>

#include "format/bmp_file.h"
#include "platform/byte_io.h"

namespace glimwell {

namespace {

constexpr std::size_t kPngChunkOverhead = 12;  // length, type, CRC
// BITMAPINFOHEADER and its longer successors (with bit masks, V4, V5); all start alike.
constexpr std::uint32_t kBmpInfoSizes[] = {40, 52, 56, 108, 124};

// Reads four bytes as a big-endian number. The first test keeps `bytes.size() - offset` from
// wrapping when the offset lies past the end, so any offset, however large, gives nothing rather
// than a read beyond the view.
std::optional<std::uint32_t> ReadU32BeAt(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// The two-byte twin of ReadU32BeAt, with the same guard. JPEG segment lengths and frame sizes are
// read through it.
std::optional<std::uint16_t> ReadU16BeAt(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

bool StartsWith(ByteView bytes, ByteView prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// A BMP's extent is where its pixel data starts plus the pixel bytes its header reports. A file
// that claims more than the bytes at hand is refused rather than cut short, and ReadBmpHeader
// alone decides what counts as a BMP.
std::optional<ImageExtent> MeasureBmp(ByteView bytes) {
    const std::optional<BmpHeader> header = ReadBmpHeader(bytes);
    if (!header) return std::nullopt;
    const std::uint64_t length = header->offBits + header->pixelBytes;
    if (length > bytes.size()) return std::nullopt;
    return ImageExtent{ImageKind::Bmp, static_cast<std::size_t>(length), header->width, header->height};
}

std::optional<ImageExtent> MeasurePng(ByteView bytes) {
    if (!StartsWith(bytes, kPngSignature)) return std::nullopt;
    ImageExtent extent{ImageKind::Png, 0, 0, 0};
    std::size_t pos = kPngSignature.size();
    bool first = true;
    // Walks chunk by chunk from just after the signature. Each pass moves at least 12 bytes, so
    // the loop ends at IEND or at the first chunk that does not fit.
    for (;;) {
        const std::optional<std::uint32_t> length = ReadU32BeAt(bytes, pos);
        // A chunk length above 2^31 - 1 is refused outright.
        if (!length || *length > 0x7FFFFFFFu) return std::nullopt;
        const std::size_t available = bytes.size() - pos;
        // Tested as subtractions from what remains, so no sum can overflow. With 25 bytes left
        // after pos, a length of 13 just fits (25 - 12 = 13), and 14 is refused.
        if (available < kPngChunkOverhead || available - kPngChunkOverhead < *length) return std::nullopt;
        const ByteView type = bytes.subspan(pos + 4, 4);
        const bool isHeader = std::equal(type.begin(), type.end(), "IHDR");
        if (first != isHeader) return std::nullopt;  // IHDR comes first and only first
        if (isHeader) {
            // IHDR must hold at least width and height. With the length at least 8, the fit test
            // above keeps pos + 20 within the bytes, so both reads below succeed.
            if (*length < 8) return std::nullopt;
            extent.width = *ReadU32BeAt(bytes, pos + 8);
            extent.height = *ReadU32BeAt(bytes, pos + 12);
        }
        first = false;
        pos += kPngChunkOverhead + *length;
        if (std::equal(type.begin(), type.end(), "IEND")) {
            // pos now lies past IEND's CRC, so the length covers the whole file and any bytes
            // after it are left to the caller.
            extent.length = pos;
            return extent;
        }
    }
}

bool IsStartOfFrame(std::uint8_t marker) {
    // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Walks a JPEG's segments; with `stopAtFrameHeader` it returns as soon as the size is known,
// without scanning entropy-coded data. `scans` counts the start-of-scan markers passed.
std::optional<ImageExtent> WalkJpeg(ByteView bytes, bool stopAtFrameHeader, int* scans = nullptr) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    ImageExtent extent{ImageKind::Jpeg, 0, 0, 0};
    std::size_t pos = 2;
    for (;;) {
        // Every segment begins with FF. Anything else between segments, including stray bytes
        // after entropy-coded data, ends the walk with nothing.
        if (pos >= bytes.size() || bytes[pos] != 0xFF) return std::nullopt;
        while (pos < bytes.size() && bytes[pos] == 0xFF) ++pos;  // fill bytes before a marker
        if (pos >= bytes.size()) return std::nullopt;
        const std::uint8_t marker = bytes[pos++];
        // The length counts EOI's two bytes. Under stopAtFrameHeader, a file that reaches EOI
        // without a frame header comes back 0 x 0.
        if (marker == 0xD9) {
            extent.length = pos;
            return extent;
        }
        // A zero or a second SOI cannot start a segment here.
        if (marker == 0x00 || marker == 0xD8) return std::nullopt;
        if (IsStandalone(marker)) continue;
        const std::optional<std::uint16_t> length = ReadU16BeAt(bytes, pos);
        // The length counts its own two bytes, so below 2 is invalid, and the whole segment must
        // lie within the bytes.
        if (!length || *length < 2 || bytes.size() - pos < *length) return std::nullopt;
        if (IsStartOfFrame(marker)) {
            // Precision (1 byte), then height and width (2 each) follow the length, so 7 bytes are
            // the least that hold the size; height comes before width.
            if (*length < 7) return std::nullopt;
            extent.height = *ReadU16BeAt(bytes, pos + 3);
            extent.width = *ReadU16BeAt(bytes, pos + 5);
            if (stopAtFrameHeader) return extent;
        }
        pos += *length;
        // Only a start-of-scan segment is followed by entropy-coded data; every other segment is
        // passed by its length alone.
        if (marker != 0xDA) continue;
        if (scans) ++*scans;
        // Entropy-coded data: FF is followed by 00 (a stuffed byte) or a restart marker inside
        // it; any other marker ends it.
        for (;;) {
            while (pos < bytes.size() && bytes[pos] != 0xFF) ++pos;
            // No FF at all, or an FF as the last byte, means the data ran off the end without a
            // marker to end it.
            if (pos + 1 >= bytes.size()) return std::nullopt;
            const std::uint8_t next = bytes[pos + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                pos += 2;
            } else if (next == 0xFF) {
                // A fill byte: step one so the next FF is looked at as a possible marker start.
                ++pos;
            } else {
                // pos is left on the FF, so the outer loop reads this marker as the next segment.
                break;
            }
        }
    }
}

}  // namespace

int CountJpegScans(ByteView bytes) {
    int scans = 0;
    // The walk's result is ignored. Scans counted before a failure still count, so a cut-off or
    // malformed JPEG reports the scans it reached.
    WalkJpeg(bytes, false, &scans);
    return scans;
}

std::optional<ImageExtent> MeasureImage(ByteView bytes) {
    // Dispatches on the first byte only. The format's own walker then checks the rest, so a file
    // whose first byte matches but whose structure does not gives nothing.
    if (bytes.size() < 2) return std::nullopt;
    if (bytes[0] == 'B') return MeasureBmp(bytes);
    if (bytes[0] == 0x89) return MeasurePng(bytes);
    if (bytes[0] == 0xFF) return WalkJpeg(bytes, false);
    return std::nullopt;
}

std::optional<ImageSize> ClaimedImageSize(ByteView bytes) {
    if (const auto bmp = ReadBmpHeader(bytes)) return ImageSize{bmp->width, bmp->height};
    // The 8-byte signature is followed by IHDR's length (bytes 8-11), its type (12-15), width
    // (16-19) and height (20-23). So 24 bytes suffice even when the rest of the file is missing.
    if (StartsWith(bytes, kPngSignature) && bytes.size() >= 24) {
        const ByteView type = bytes.subspan(12, 4);
        if (std::equal(type.begin(), type.end(), "IHDR")) return ImageSize{*ReadU32BeAt(bytes, 16), *ReadU32BeAt(bytes, 20)};
        return std::nullopt;
    }
    // The walk must reach the frame header before any fault. One that reaches EOI first comes back
    // 0 x 0 and is taken as saying no size.
    if (const auto jpeg = WalkJpeg(bytes, true); jpeg && (jpeg->width || jpeg->height))
        return ImageSize{jpeg->width, jpeg->height};
    return std::nullopt;
}

namespace {

std::optional<AdmittedImage> Admit(ImageKind kind, std::uint32_t width, std::uint32_t height) {
    // The sides are tested first, so the product is only formed for sides up to 32767, and in 64
    // bits. 8192 x 8192 is exactly 67,108,864, equal to the cap, and passes, since only a greater
    // count is refused.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        std::uint64_t{width} * height > kMaxImagePixels)
        return std::nullopt;
    return AdmittedImage{kind, width, height};
}

}  // namespace

std::optional<AdmittedImage> AdmitImage(ByteView payload) {
    // BMP is tried first, then the PNG signature, then JPEG. A BMP must also use one of the listed
    // info-header sizes and an uncompressed or bit-field layout.
    if (const auto bmp = ReadBmpHeader(payload)) {
        const bool standard = std::find(std::begin(kBmpInfoSizes), std::end(kBmpInfoSizes), bmp->infoSize) !=
                              std::end(kBmpInfoSizes);
        if (!standard || (bmp->compression != kBmpRgb && bmp->compression != kBmpBitFields)) return std::nullopt;
        return Admit(ImageKind::Bmp, bmp->width, bmp->height);
    }
    if (StartsWith(payload, kPngSignature)) {
        if (payload.size() < 24) return std::nullopt;
        const ByteView type = payload.subspan(12, 4);
        if (!std::equal(type.begin(), type.end(), "IHDR")) return std::nullopt;
        return Admit(ImageKind::Png, *ReadU32BeAt(payload, 16), *ReadU32BeAt(payload, 20));
    }
    if (const auto jpeg = WalkJpeg(payload, true)) {
        // The JPEG is walked twice: once to its frame header for the size, then in full for the
        // scan count, which stops at EOI or the first fault.
        if (CountJpegScans(payload) > kMaxJpegScans) return std::nullopt;
        // A JPEG that reaches EOI before any frame header arrives here as 0 x 0, which Admit
        // refuses.
        return Admit(ImageKind::Jpeg, jpeg->width, jpeg->height);
    }
    return std::nullopt;
}

}  // namespace glimwell
