// The one picture type of the program: 32 bits a pixel (blue, green, red and an unused byte),
// rows top-down. The player's window picture (a DIB section), its checkpoints and replays,
// export's rebuilt picture and the pictures it hands to the encoders, and the patches that
// decoders write into are all this layout, so that a decoded record reaches any of them by
// copying rows, and the encoders convert from it without an RGB copy in between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_buffer.h"

namespace glimwell {

inline constexpr std::size_t kPictureBytesPerPixel = 4;

// Pixels the decoders write carry this in their unused byte.
inline constexpr std::uint8_t kBgrxUnused = 255;

// A picture in memory owned elsewhere (the player's DIB section, a PictureBuffer, a patch).
struct PictureView {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;  // bytes per row

    std::uint8_t* Row(std::int32_t y) const { return pixels + static_cast<std::size_t>(y) * stride; }
    std::size_t Bytes() const { return stride * static_cast<std::size_t>(height); }
};

// A picture that owns its pixels, rows without padding. It starts black as decoded pixels are
// black (the unused byte at kBgrxUnused), so that a black record drawn on it changes nothing.
class PictureBuffer {
public:
    PictureBuffer() = default;
    PictureBuffer(std::int32_t width, std::int32_t height)
        : width_(width), height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kPictureBytesPerPixel) {
        for (std::size_t i = 3; i < pixels_.size(); i += kPictureBytesPerPixel) pixels_[i] = kBgrxUnused;
    }

    PictureView View() { return {pixels_.data(), width_, height_, static_cast<std::size_t>(width_) * kPictureBytesPerPixel}; }
    // The same pixels, for readers; the view does not make them constant.
    PictureView View() const { return const_cast<PictureBuffer*>(this)->View(); }

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    glimwell::Bytes pixels_;
};

}  // namespace glimwell
