// PNG encoding through libspng's progressive writer: each row is turned from BGRX into RGB in
// one reused row buffer and compressed at once, and the file goes straight into the caller's
// buffer through a stream callback.
#include "record/png_encoder.h"

#include <memory>
#include <new>

#include <spng.h>

namespace glimwell {
namespace {

// Screen content compresses well with the "up" filter alone (unchanged rows and flat areas
// become zeros) and a fast deflate level; trying every filter per row costs far more time than
// it saves bytes.
constexpr int kCompressionLevel = 1;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_UP;

int AppendToBytes(spng_ctx*, void* user, void* source, std::size_t length) {
    try {
        Bytes& out = *static_cast<Bytes*>(user);
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        out.insert(out.end(), bytes, bytes + length);
        return 0;
    } catch (const std::bad_alloc&) {
        return SPNG_IO_ERROR;
    }
}

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

}  // namespace

bool PngEncoder::Encode(const PixelView& pixels, Bytes& out) {
    if (pixels.bitsPerPixel != 32 || pixels.Empty()) return false;
    const std::size_t start = out.size();
    std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return false;
    spng_ctx* png = context.get();
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(pixels.width);
    header.height = static_cast<std::uint32_t>(pixels.height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    const std::size_t width = static_cast<std::size_t>(pixels.width);
    row_.resize(width * 3);
    bool ok = spng_set_png_stream(png, AppendToBytes, &out) == 0 && spng_set_ihdr(png, &header) == 0 &&
              spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel) == 0 &&
              spng_set_option(png, SPNG_FILTER_CHOICE, kFilterChoice) == 0 &&
              spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
    for (std::int32_t y = 0; ok && y < pixels.height; ++y) {
        const std::uint8_t* source = pixels.Row(y);
        std::uint8_t* target = row_.data();
        for (std::size_t x = 0; x < width; ++x, source += 4, target += 3) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
        const int result = spng_encode_row(png, row_.data(), row_.size());
        ok = result == 0 || (result == SPNG_EOI && y + 1 == pixels.height);
    }
    if (!ok) out.resize(start);
    return ok;
}

}  // namespace glimwell
