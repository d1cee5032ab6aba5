// GIF through giflib: exact colour tables for rectangles of up to 256 colours (the usual case on
// a desktop), giflib's median-cut quantizer for the rest.
#include "export/gif_writer.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include <gif_lib.h>

namespace glimwell {

namespace {

// Most entries a GIF colour table can hold, and the count a one-byte index can address.
constexpr int kMaxColours = 256;

GifFileType* Gif(void* gif) { return static_cast<GifFileType*>(gif); }

// giflib output callback. It reports either the full length or 0 when OutputFile::Write fails.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* file = static_cast<OutputFile*>(gif->UserData);
    return file->Write(ByteView(bytes, static_cast<std::size_t>(length))) ? length : 0;
}

// Indexes and colour table of one rectangle of the picture.
struct IndexedRect {
    std::vector<GifByteType> indexes;
    std::vector<GifColorType> colours;
};

// Gives colours indexes in order of first appearance. It returns false at the 257th distinct
// colour, leaving out partly filled; Quantize then rewrites both of its vectors.
bool IndexExactly(const PictureView& picture, const PixelRect& area, IndexedRect& out) {
    std::unordered_map<std::uint32_t, GifByteType> table;
    // Room for 512 keys, so the map does not rehash while at most 257 go in.
    table.reserve(kMaxColours * 2);
    out.indexes.resize(static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height()));
    out.colours.clear();
    std::size_t i = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* p = picture.Row(y) + static_cast<std::size_t>(area.left) * kPictureBytesPerPixel;
        for (std::int32_t x = area.left; x < area.right; ++x, p += kPictureBytesPerPixel) {
            // Packs red, green and blue into 24 bits. Picture bytes are blue, green, red, so p[2]
            // is red.
            const std::uint32_t key = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
            // try_emplace offers the next free index. A colour seen before keeps its own index.
            auto [it, added] = table.try_emplace(key, static_cast<GifByteType>(out.colours.size()));
            if (added) {
                if (out.colours.size() == kMaxColours) return false;
                out.colours.push_back({p[2], p[1], p[0]});
            }
            out.indexes[i++] = it->second;
        }
    }
    return true;
}

bool Quantize(const PictureView& picture, const PixelRect& area, IndexedRect& out) {
    const std::size_t count = static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height());
    // GifQuantizeBuffer takes the three channels as separate planes.
    std::vector<GifByteType> r(count), g(count), b(count);
    std::size_t i = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* p = picture.Row(y) + static_cast<std::size_t>(area.left) * kPictureBytesPerPixel;
        for (std::int32_t x = area.left; x < area.right; ++x, p += kPictureBytesPerPixel, ++i)
            r[i] = p[2], g[i] = p[1], b[i] = p[0];
    }
    int size = kMaxColours;
    out.colours.assign(kMaxColours, GifColorType{});
    out.indexes.resize(count);
    if (GifQuantizeBuffer(static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), &size, r.data(),
                          g.data(), b.data(), out.indexes.data(), out.colours.data()) != GIF_OK)
        return false;
    // size comes back as the number of colours the quantizer used, and the table is cut to that.
    out.colours.resize(static_cast<std::size_t>(size));
    return true;
}

}  // namespace

std::int64_t GifDelayHundredths(std::int64_t first, std::int64_t end, std::int32_t periodMs) {
    // Truncating each start separately keeps rounding from adding up. At period 33, frames 0 to 4
    // start at 0, 3, 6, 9 and 13 hundredths, giving delays 3, 3, 3 and 4 (130 ms against 132).
    return end * periodMs / 10 - first * periodMs / 10;
}

PixelRect DifferingArea(const PictureView& a, const PictureView& b, const PixelRect& area) {
    // The box starts inverted, each edge at the opposite side of area, so the first differing row
    // sets it. With no difference it stays empty and {} is returned.
    PixelRect box{area.right, area.bottom, area.left, area.top};
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* pa = a.Row(y);
        const std::uint8_t* pb = b.Row(y);
        const std::size_t begin = static_cast<std::size_t>(area.left) * kPictureBytesPerPixel;
        const std::size_t end = static_cast<std::size_t>(area.right) * kPictureBytesPerPixel;
        // Equal rows are skipped. In the others a difference exists, so both byte scans stop
        // inside the row.
        if (std::memcmp(pa + begin, pb + begin, end - begin) == 0) continue;
        std::size_t first = begin, last = end;
        while (pa[first] == pb[first]) ++first;
        while (pa[last - 1] == pb[last - 1]) --last;
        box.left = std::min(box.left, static_cast<std::int32_t>(first / kPictureBytesPerPixel));
        // last - 1 is the last differing byte, so its column + 1 is the exclusive right edge.
        box.right = std::max(box.right, static_cast<std::int32_t>((last - 1) / kPictureBytesPerPixel + 1));
        box.top = std::min(box.top, y);
        // Rows are visited downward, so the latest differing row fixes the bottom.
        box.bottom = y + 1;
    }
    return box.HasPixels() ? box : PixelRect{};
}

GifWriter::~GifWriter() {
    // Closes a file that Finish did not close (Finish clears gif_), ignoring errors.
    if (gif_) {
        int error = 0;
        EGifCloseFile(Gif(gif_), &error);
    }
}

bool GifWriter::Fail(int error) {
    // Only the first giflib error is worded, and none once the file itself has failed. Always
    // returns false, so callers can return its result.
    if (reason_.empty() && !file_.Failed()) {
        const char* text = GifErrorString(error);
        const std::string narrow = text ? text : "unknown error";
        reason_ = L"GIF 编码失败：" + std::wstring(narrow.begin(), narrow.end());
    }
    return false;
}

bool GifWriter::Begin(std::int32_t width, std::int32_t height) {
    int error = 0;
    // file_ becomes giflib's user data, which WriteToFile reads back.
    GifFileType* gif = EGifOpen(&file_, WriteToFile, &error);
    if (!gif) return Fail(error);
    gif_ = gif;
    EGifSetGifVersion(gif, true);
    // No global colour table: each image carries its own local table.
    if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK) return Fail(gif->Error);
    // Loop for ever, as players of screen recordings expect.
    static const GifByteType kLoopApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoopApp, kLoopApp) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
        return Fail(gif->Error);
    shown_ = PictureBuffer(width, height);
    return true;
}

bool GifWriter::AddPicture(const PictureView& picture, const PixelRect& changed) {
    // Every picture, changed or not, takes a frame number, so frame numbers track time.
    const std::int64_t frame = frames_++;
    // The first image covers the whole picture, so that every decoder starts from our black.
    const PixelRect area = frame == 0 ? PixelRect{0, 0, picture.width, picture.height} : DifferingArea(picture, shown_.View(), changed);
    if (!area.HasPixels()) return true;  // the image before stays one period longer
    // A new image ends the pending one, whose delay runs until this frame starts.
    if (!WritePending(frame)) return false;

    IndexedRect indexed;
    // The exact table is tried first. Only rectangles of more than 256 colours are quantized.
    if (!IndexExactly(picture, area, indexed) && !Quantize(picture, area, indexed)) {
        reason_ = L"GIF 调色板生成失败";
        return false;
    }
    // Table size is a power of two of at least 2: 5 colours take 8 entries and 1 colour takes 2.
    // Spare entries are zero.
    std::size_t tableSize = 2;
    while (tableSize < indexed.colours.size()) tableSize *= 2;
    pending_.area = area;
    pending_.colours.assign(tableSize * 3, 0);
    for (std::size_t i = 0; i < indexed.colours.size(); ++i) {
        pending_.colours[i * 3] = indexed.colours[i].Red;
        pending_.colours[i * 3 + 1] = indexed.colours[i].Green;
        pending_.colours[i * 3 + 2] = indexed.colours[i].Blue;
    }
    pending_.indexes = std::move(indexed.indexes);
    pending_.firstFrame = frame;
    hasPending_ = true;
    // shown_ takes the source pixels even after quantizing, so later comparisons are made against
    // the source, not the palette.
    const PictureView shown = shown_.View();
    const std::size_t offset = static_cast<std::size_t>(area.left) * kPictureBytesPerPixel;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        std::memcpy(shown.Row(y) + offset, picture.Row(y) + offset, static_cast<std::size_t>(area.Width()) * kPictureBytesPerPixel);
    return true;
}

bool GifWriter::WritePending(std::int64_t endFrame) {
    if (!hasPending_) return true;
    hasPending_ = false;
    std::int64_t delay = GifDelayHundredths(pending_.firstFrame, endFrame, periodMs_);
    // Anything above 65535 hundredths is carried on by the loop below.
    int part = static_cast<int>(std::min<std::int64_t>(delay, kMaxGifDelay));
    if (!WriteImage(pending_, part)) return false;
    // A still picture beyond one delay's reach: a pixel it shows, drawn again, carries the rest.
    Image pixel;
    pixel.area = {0, 0, 1, 1};
    // WritePending runs before AddPicture copies the new rectangle into shown_, so the corner
    // still shows the pending image's pixel.
    const std::uint8_t* corner = shown_.View().Row(0);
    pixel.colours = {corner[2], corner[1], corner[0], 0, 0, 0};
    pixel.indexes = {0};
    // A delay of 150000 is written as 65535, then 65535 and 18930 in one-pixel images.
    for (delay -= part; delay > 0; delay -= part) {
        part = static_cast<int>(std::min<std::int64_t>(delay, kMaxGifDelay));
        if (!WriteImage(pixel, part)) return false;
    }
    return true;
}

bool GifWriter::WriteImage(const Image& image, int delay) {
    GifFileType* gif = Gif(gif_);
    const int tableSize = static_cast<int>(image.colours.size() / 3);
    std::vector<GifColorType> colours(static_cast<std::size_t>(tableSize));
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = {image.colours[i * 3], image.colours[i * 3 + 1], image.colours[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
    if (!map) return Fail(E_GIF_ERR_NOT_ENOUGH_MEM);

    GraphicsControlBlock control{};
    // Images stay on the canvas, so each rectangle draws over the picture built so far.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto extensionSize = static_cast<int>(EGifGCBToExtension(&control, extension));
    const PixelRect& area = image.area;
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, extensionSize, extension) == GIF_OK &&
              EGifPutImageDesc(gif, area.left, area.top, area.Width(), area.Height(), false, map) == GIF_OK;
    GifFreeMapObject(map);
    // One row of Width() indexes per call, stopping at the first failure.
    for (std::int32_t y = 0; ok && y < area.Height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(image.indexes.data()) + static_cast<std::size_t>(y) * area.Width(),
                         area.Width()) == GIF_OK;
    if (!ok) return Fail(gif->Error);
    return true;
}

bool GifWriter::Finish() {
    // The last image lasts until the end of the last recorded frame, so the GIF runs as long as
    // the frames it was given.
    if (!WritePending(frames_)) return false;
    int error = 0;
    // gif_ is cleared first so the destructor does not close the file again.
    GifFileType* gif = Gif(std::exchange(gif_, nullptr));
    if (EGifCloseFile(gif, &error) != GIF_OK) return Fail(error);
    // A failed write in WriteToFile may still leave the close reporting success, so the file is
    // checked as well.
    return !file_.Failed();
}

}  // namespace glimwell
