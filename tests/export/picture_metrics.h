// Comparing pictures in tests: exact equality with the first differing pixel named, and PSNR,
// on RGB pictures (the rebuilt 32-bit pictures are compared through AsRgb).
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "format/picture_view.h"
#include "format/rgb_image.h"

namespace glimwell::testing {

// The picture's colours as red, green, blue (its unused byte dropped).
inline RgbImage AsRgb(const PictureView& picture) {
    RgbImage rgb(picture.width, picture.height);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* p = picture.Row(y);
        std::uint8_t* q = rgb.Row(y);
        for (std::int32_t x = 0; x < picture.width; ++x, p += 4, q += 3) q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
    return rgb;
}

inline ::testing::AssertionResult SamePicture(const RgbImage& actual, const RgbImage& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " instead of "
                                             << expected.width << "x" << expected.height;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
        if (actual.pixels[i] != expected.pixels[i]) {
            const std::size_t pixel = i / 3;
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % static_cast<std::size_t>(actual.width) << ", "
                   << pixel / static_cast<std::size_t>(actual.width) << ") channel " << i % 3 << " is "
                   << int{actual.pixels[i]} << ", expected " << int{expected.pixels[i]};
        }
    return ::testing::AssertionSuccess();
}

// Peak signal-to-noise ratio over all channels, in dB; 99 for identical pictures.
inline double Psnr(const RgbImage& a, const RgbImage& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        const double d = static_cast<double>(a.pixels[i]) - static_cast<double>(b.pixels[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.pixels.size())));
}

}  // namespace glimwell::testing
