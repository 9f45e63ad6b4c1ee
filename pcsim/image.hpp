// An RGB picture: what a simulated screen shows.
#pragma once

#include <cstdint>
#include <vector>

namespace pcsim {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
    Rgb& At(int x, int y) { return pixels[Index(x, y)]; }
    const Rgb& At(int x, int y) const { return pixels[Index(x, y)]; }
    bool operator==(const Image&) const = default;

private:
    // Pixel (x, y)'s place in pixels.
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    }
};

}  // namespace pcsim
