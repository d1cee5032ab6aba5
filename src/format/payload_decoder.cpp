// Payload decoding with the same field libraries as the recorder's encoders.
#include "format/payload_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <spng.h>

#include "format/bmp_file.h"
#include "format/image_extent.h"

namespace glimwell {

namespace {

struct JpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(static_cast<JpegError*>(info->client_data)->jump, 1); }

// Each scan of a progressive JPEG costs a pass over every block: past kMaxJpegScans the
// decoder stops, whatever the admission before it let through.
void JpegScanLimit(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        JpegFail(info);
}

// Ancillary PNG chunks are not used: the cache of stored chunks (compressed text and profiles
// counted as they inflate) is bounded by the payload's size, at least 1 MB, and no chunk is
// longer than the payload that holds it. libspng refuses a chunk limit above the cache limit, so
// a payload of one large image chunk raises the cache limit with it.
constexpr std::size_t kPngChunkCacheBytes = 1 << 20;
void JpegSilence(j_common_ptr, int) {}
void JpegSilence(j_common_ptr) {}

// Where decoded rows go. A JPEG row is decoded in the sink's own layout into the memory that
// Row gives and handed over with RowDone; a PNG row arrives as red, green, blue through RgbRow.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The image's size, read from its header: false refuses the image.
    virtual bool Begin(std::uint32_t width, std::uint32_t height) = 0;
    virtual bool Bgrx() const = 0;
    virtual std::uint8_t* Row(std::uint32_t y) = 0;
    virtual void RowDone(std::uint32_t y) = 0;
    virtual void RgbRow(std::uint32_t y, const std::uint8_t* rgb) = 0;
};

class RgbImageSink final : public RowSink {
public:
    explicit RgbImageSink(RgbImage& image) : image_(image) {}
    bool Begin(std::uint32_t width, std::uint32_t height) override {
        image_ = RgbImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
        return true;
    }
    bool Bgrx() const override { return false; }
    std::uint8_t* Row(std::uint32_t y) override { return image_.Row(static_cast<std::int32_t>(y)); }
    void RowDone(std::uint32_t) override {}
    void RgbRow(std::uint32_t y, const std::uint8_t* rgb) override {
        std::memcpy(image_.Row(static_cast<std::int32_t>(y)), rgb, image_.Stride());
    }

private:
    RgbImage& image_;
};

// Rows of the target's window go straight to it when the window is as wide as the image; other
// rows are decoded into a scratch row, and the window's part of it is copied.
class BgrxSink final : public RowSink {
public:
    explicit BgrxSink(const BgrxTarget& target) : target_(target) {}
    bool Begin(std::uint32_t width, std::uint32_t height) override {
        if (!target_.FitsImage(width, height)) return false;
        wholeRows_ = target_.left == 0 && static_cast<std::uint32_t>(target_.columns) == width;
        scratch_.resize(static_cast<std::size_t>(width) * 4);
        return true;
    }
    bool Bgrx() const override { return true; }
    std::uint8_t* Row(std::uint32_t y) override {
        return wholeRows_ && target_.HasRow(y) ? target_.Row(y) : scratch_.data();
    }
    void RowDone(std::uint32_t y) override {
        if (wholeRows_ || !target_.HasRow(y)) return;
        std::memcpy(target_.Row(y), scratch_.data() + static_cast<std::size_t>(target_.left) * 4,
                    static_cast<std::size_t>(target_.columns) * 4);
    }
    void RgbRow(std::uint32_t y, const std::uint8_t* rgb) override {
        if (target_.HasRow(y))
            RgbToBgrx(rgb + static_cast<std::size_t>(target_.left) * 3, static_cast<std::size_t>(target_.columns),
                      target_.Row(y));
    }

private:
    BgrxTarget target_;
    bool wholeRows_ = false;
    Bytes scratch_;
};

// libjpeg reports errors by longjmp out of its calls; nothing with a destructor lives in the
// frame between setjmp and the library calls, and the pixels go into memory owned outside.
bool DecodeJpegInto(ByteView bytes, std::uint64_t maxPixels, RowSink& sink) {
    jpeg_decompress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegSilence;
    error.manager.output_message = JpegSilence;
    info.client_data = &error;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegScanLimit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;  // after the create, which clears the structure
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        static_cast<std::uint64_t>(info.image_width) * info.image_height > maxPixels || info.image_width == 0 ||
        info.image_height == 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool bgrx = sink.Bgrx();
    info.out_color_space = bgrx ? JCS_EXT_BGRX : JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != (bgrx ? 4 : 3) || !sink.Begin(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        JSAMPROW row = sink.Row(y);
        jpeg_read_scanlines(&info, &row, 1);
        sink.RowDone(y);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct SpngContext {
    spng_ctx* context = spng_ctx_new(0);
    ~SpngContext() {
        if (context) spng_ctx_free(context);
    }
    SpngContext() = default;
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
};

bool DecodePng(ByteView bytes, std::uint64_t maxPixels, RowSink& sink) {
    SpngContext png;
    spng_ihdr header{};
    if (!png.context || spng_set_chunk_limits(png.context, bytes.size(), std::max(bytes.size(), kPngChunkCacheBytes)) != 0 ||
        spng_set_image_limits(png.context, kMaxImageSide, kMaxImageSide) != 0 ||
        spng_set_png_buffer(png.context, bytes.data(), bytes.size()) != 0 || spng_get_ihdr(png.context, &header) != 0)
        return false;
    if (header.width == 0 || header.height == 0 || static_cast<std::uint64_t>(header.width) * header.height > maxPixels ||
        !sink.Begin(header.width, header.height))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(header.width) * 3;
    if (header.interlace_method != SPNG_INTERLACE_NONE) {
        // Interlaced rows come pass by pass: the whole image first (the recorder never writes one).
        Bytes image(rowBytes * header.height);
        if (spng_decode_image(png.context, image.data(), image.size(), SPNG_FMT_RGB8, 0) != 0) return false;
        for (std::uint32_t y = 0; y < header.height; ++y) sink.RgbRow(y, image.data() + rowBytes * y);
        return true;
    }
    if (spng_decode_image(png.context, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE) != 0) return false;
    Bytes row(rowBytes);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const int result = spng_decode_row(png.context, row.data(), row.size());
        if (result != 0 && !(result == SPNG_EOI && y + 1 == header.height)) return false;
        sink.RgbRow(y, row.data());
    }
    return true;
}

}  // namespace

namespace {

bool DecodeInto(ByteView payload, std::uint64_t maxPixels, RowSink& sink) {
    if (payload.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), payload.begin()))
        return DecodePng(payload, maxPixels, sink);
    if (payload.size() >= 2 && payload[0] == 0xFF && payload[1] == 0xD8) return DecodeJpegInto(payload, maxPixels, sink);
    return false;
}

}  // namespace

std::optional<RgbImage> DecodePayload(ByteView payload, std::uint64_t maxPixels) {
    if (payload.size() >= 2 && payload[0] == 'B' && payload[1] == 'M') return DecodeBmp(payload, maxPixels);
    RgbImage image;
    RgbImageSink sink(image);
    if (!DecodeInto(payload, maxPixels, sink)) return std::nullopt;
    return image;
}

bool DecodePayloadInto(ByteView payload, std::uint64_t maxPixels, const BgrxTarget& target) {
    if (payload.size() >= 2 && payload[0] == 'B' && payload[1] == 'M') return DecodeBmpInto(payload, maxPixels, target);
    BgrxSink sink(target);
    return DecodeInto(payload, maxPixels, sink);
}

}  // namespace glimwell
