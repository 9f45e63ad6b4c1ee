// Test support: sources drawn for the converter, pixel by pixel, in colours chosen so that the
// displays show them exactly.
#pragma once

#include <string>

#include "convert/geometry.hpp"
#include "convert/image.hpp"
#include "convert/load.hpp"

namespace testing_support {

// A source whose pixel at x, y has colour(x, y), opaque.
template <typename Colour>
convert::SourceImage Drawn(int width, int height, Colour colour) {
    convert::SourceImage image;
    image.width = width;
    image.height = height;
    image.rgba.reserve(image.Pixels() * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const convert::Srgb8 c = colour(x, y);
            image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, 255});
        }
    return image;
}

constexpr convert::Srgb8 BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0},
    BLUE{0, 0, 255}, YELLOW{255, 255, 0}, CYAN{0, 255, 255}, MAGENTA{255, 0, 255};

// A white 400 x 100 banner with a red, a blue and a yellow block of 100 x 60.
inline convert::SourceImage Banner() {
    return Drawn(400, 100, [](int x, int y) {
        if (y < 20 || y >= 80) return WHITE;
        if (x >= 20 && x < 120) return RED;
        if (x >= 150 && x < 250) return BLUE;
        if (x >= 280 && x < 380) return YELLOW;
        return WHITE;
    });
}

// Six colours in 3 x 2 pixels.
constexpr convert::Srgb8 SIX[] = {RED, GREEN, BLUE, YELLOW, CYAN, MAGENTA};
inline convert::SourceImage SixPixels() {
    return Drawn(3, 2, [](int x, int y) { return SIX[y * 3 + x]; });
}

// n distinct colours (up to 256) in 8 x 8 squares; with ega, colours of the EGA's 64 (n up to
// 16). Every component is one that the VGA's 6-bit DAC shows exactly.
inline convert::SourceImage Squares(int width, int height, int n, bool ega = false) {
    return Drawn(width, height, [=](int x, int y) {
        const int i = (x / 8 + y / 8 * 7) % n;
        if (ega)
            return convert::Srgb8{convert::EGA_LEVELS[i & 3], convert::EGA_LEVELS[i >> 2 & 3],
                                  0x55};
        auto exact = [](int six_bits) { return convert::DacShown(static_cast<uint8_t>(six_bits)); };
        return convert::Srgb8{exact(i & 63), exact(63 - (i >> 2)), exact((i * 37 + 5) & 63)};
    });
}

// ImageMagick's rose photograph, stretched to another size.
inline convert::SourceImage RoseAt(int width, int height) {
    const convert::LinearImage stretched = convert::FitOnCanvas(
        convert::LoadImage(std::string(FIXTURES_DIR) + "/formats/rose.jpg"), width, height, 1.0f,
        convert::Fit::STRETCH, {});
    return Drawn(width, height,
                 [&](int x, int y) { return convert::Srgb8From(stretched.At(x, y)); });
}

}  // namespace testing_support
