// A picture as palette indices with its palette: what a picture executable stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace convert {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where pixel (x, y) is in a picture of the given width stored row after row.
inline size_t PixelIndex(int x, int y, int width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

struct IndexedPicture {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 8;              // what the indices need: 1, 2, 3, 4 or 8
    std::vector<uint8_t> indices;        // width * height, row after row
    std::array<uint8_t, 768> palette{};  // red, green, blue per entry; unused entries zero

    uint8_t At(int x, int y) const { return indices[PixelIndex(x, y, width)]; }
};

}  // namespace convert
