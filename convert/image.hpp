// Pictures on their way through the converter: decoded sources and linear-light canvases.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "convert/colour.hpp"
#include "convert/indexed_picture.hpp"

namespace convert {

// A decoded source: sRGB-coded bytes, red, green, blue, alpha (not premultiplied) per pixel.
struct SourceImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // An indexed PNG's own indices and palette (bits_per_pixel its PNG bit depth), kept so that
    // a picture that fits the target as it stands is stored as it is.
    std::optional<IndexedPicture> indexed;

    size_t Pixels() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};

// A picture in linear light, row after row.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<Linear> pixels;

    LinearImage() = default;
    LinearImage(int w, int h, Linear fill = {})
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
    Linear& At(int x, int y) { return pixels[PixelIndex(x, y, width)]; }
    const Linear& At(int x, int y) const { return pixels[PixelIndex(x, y, width)]; }
};

}  // namespace convert
