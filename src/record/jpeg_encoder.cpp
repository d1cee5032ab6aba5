// JPEG encoding through libjpeg-turbo's own API, with its SIMD colour conversion and DCT. The
// compressed bytes go straight into the caller's buffer through a destination of our own, and a
// library failure comes back here by longjmp instead of ending the process.
#include "record/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace glimwell {
namespace {

// Growth step of the output while a picture is compressed.
constexpr std::size_t kOutputStep = 64 * 1024;
// Rows handed to the library per call.
constexpr int kRowsPerWrite = 16;

}  // namespace

struct JpegEncoder::State {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf failure{};
    Bytes* out = nullptr;
};

namespace {

JpegEncoder::State& StateOf(j_compress_ptr compressor) {
    return *static_cast<JpegEncoder::State*>(compressor->client_data);
}

// Makes `step` more bytes of room at the end of the output and points the library at them.
void GrowOutput(JpegEncoder::State& state, std::size_t step) {
    Bytes& out = *state.out;
    const std::size_t used = out.size();
    out.resize(used + step);
    state.destination.next_output_byte = out.data() + used;
    state.destination.free_in_buffer = step;
}

void InitDestination(j_compress_ptr compressor) { GrowOutput(StateOf(compressor), kOutputStep); }

boolean EmptyOutput(j_compress_ptr compressor) {
    JpegEncoder::State& state = StateOf(compressor);
    GrowOutput(state, std::max(kOutputStep, state.out->size() / 2));
    return TRUE;
}

void TermDestination(j_compress_ptr compressor) {
    JpegEncoder::State& state = StateOf(compressor);
    state.out->resize(state.out->size() - state.destination.free_in_buffer);
}

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(static_cast<JpegEncoder::State*>(info->client_data)->failure, 1);
}

void NoMessage(j_common_ptr) {}

}  // namespace

JpegEncoder::JpegEncoder(std::int32_t quality) : state_(std::make_unique<State>()), quality_(quality) {
    State& s = *state_;
    s.compressor.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = ErrorExit;
    s.errors.output_message = NoMessage;
    s.compressor.client_data = &s;
    jpeg_create_compress(&s.compressor);
    s.destination.init_destination = InitDestination;
    s.destination.empty_output_buffer = EmptyOutput;
    s.destination.term_destination = TermDestination;
    s.compressor.dest = &s.destination;
}

JpegEncoder::~JpegEncoder() { jpeg_destroy_compress(&state_->compressor); }

bool JpegEncoder::Encode(const PixelView& pixels, Bytes& out) {
    if (pixels.bitsPerPixel != 32 || pixels.Empty() || pixels.width > JPEG_MAX_DIMENSION ||
        pixels.height > JPEG_MAX_DIMENSION)
        return false;
    State& s = *state_;
    j_compress_ptr compressor = &s.compressor;
    const std::size_t start = out.size();
    s.out = &out;
    if (setjmp(s.failure)) {
        jpeg_abort_compress(compressor);
        out.resize(start);
        return false;
    }
    compressor->image_width = static_cast<JDIMENSION>(pixels.width);
    compressor->image_height = static_cast<JDIMENSION>(pixels.height);
    compressor->input_components = 4;
    compressor->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(compressor);
    jpeg_set_quality(compressor, quality_, TRUE);
    // Colour at half resolution both ways (4:2:0), as the system's JPEG encoder writes it:
    // brightness keeps every pixel, and the payload is about half the size of full colour.
    compressor->comp_info[0].h_samp_factor = 2;
    compressor->comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < compressor->num_components; ++c) {
        compressor->comp_info[c].h_samp_factor = 1;
        compressor->comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(compressor, TRUE);
    JSAMPROW rows[kRowsPerWrite];
    while (compressor->next_scanline < compressor->image_height) {
        const JDIMENSION first = compressor->next_scanline;
        int count = 0;
        while (count < kRowsPerWrite && first + static_cast<JDIMENSION>(count) < compressor->image_height) {
            rows[count] = const_cast<JSAMPROW>(pixels.Row(static_cast<std::int32_t>(first) + count));
            ++count;
        }
        jpeg_write_scanlines(compressor, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(compressor);
    return true;
}

}  // namespace glimwell
