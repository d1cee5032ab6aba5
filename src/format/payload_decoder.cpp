// Payload decoding with the same field libraries as the recorder's encoders.
#include "format/payload_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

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

// libjpeg reports errors by longjmp out of its calls; nothing with a destructor lives in the
// frame between setjmp and the library calls, and the pixels go into memory owned outside.
bool DecodeJpegInto(ByteView bytes, std::uint64_t maxPixels, RgbImage& image) {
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
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    image.width = static_cast<std::int32_t>(info.output_width);
    image.height = static_cast<std::int32_t>(info.output_height);
    image.pixels.assign(image.Stride() * static_cast<std::size_t>(image.height), 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.Row(static_cast<std::int32_t>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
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

std::optional<RgbImage> DecodePng(ByteView bytes, std::uint64_t maxPixels) {
    SpngContext png;
    spng_ihdr header{};
    if (!png.context || spng_set_chunk_limits(png.context, bytes.size(), std::max(bytes.size(), kPngChunkCacheBytes)) != 0 ||
        spng_set_image_limits(png.context, kMaxImageSide, kMaxImageSide) != 0 ||
        spng_set_png_buffer(png.context, bytes.data(), bytes.size()) != 0 || spng_get_ihdr(png.context, &header) != 0)
        return std::nullopt;
    if (header.width == 0 || header.height == 0 || static_cast<std::uint64_t>(header.width) * header.height > maxPixels)
        return std::nullopt;
    RgbImage image(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height));
    if (spng_decode_image(png.context, image.pixels.data(), image.pixels.size(), SPNG_FMT_RGB8, 0) != 0)
        return std::nullopt;
    return image;
}

}  // namespace

std::optional<RgbImage> DecodePayload(ByteView payload, std::uint64_t maxPixels) {
    if (payload.size() >= 2 && payload[0] == 'B' && payload[1] == 'M') return DecodeBmp(payload, maxPixels);
    if (payload.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), payload.begin()))
        return DecodePng(payload, maxPixels);
    if (payload.size() >= 2 && payload[0] == 0xFF && payload[1] == 0xD8) {
        RgbImage image;
        if (DecodeJpegInto(payload, maxPixels, image)) return image;
    }
    return std::nullopt;
}

}  // namespace glimwell
