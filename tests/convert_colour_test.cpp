// Colour arithmetic and matching: linear light to bytes, the nearest of a large palette.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "convert/colour.hpp"
#include "convert/dither.hpp"
#include "convert/palette.hpp"

namespace {

// The sRGB curve's encoding, in double: the byte a linear value is nearest to.
double Encoded(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double Decoded(double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); }

TEST(ConvertColour, LinearLightGoesToTheByteNearestOnTheSrgbCurve) {
    // Each byte's own light gives it back, and light a quarter of a step either side of it
    // (on the curve) still gives it: a wrong entry of a table, or a step off by one at the
    // dark end where the curve is straight, moves one of them to a neighbour.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(convert::ByteFromLinear(convert::LinearFromByte(byte)), byte);
        for (double quarter : {-0.25, 0.25}) {
            const double s = (b + quarter) / 255;
            if (s < 0 || s > 1) continue;
            EXPECT_EQ(convert::ByteFromLinear(static_cast<float>(Decoded(s))), byte)
                << b << " " << quarter;
        }
    }
    struct Case {
        float linear;
        uint8_t byte;
    } cases[] = {{-1.0f, 0}, {-0.0f, 0}, {0.0f, 0}, {1.0f, 255}, {1.5f, 255},
                 {std::numeric_limits<float>::infinity(), 255},
                 {static_cast<float>(Decoded(0.5)), static_cast<uint8_t>(std::lround(0.5 * 255))}};
    for (const Case& c : cases) EXPECT_EQ(convert::ByteFromLinear(c.linear), c.byte) << c.linear;
    EXPECT_NEAR(Encoded(convert::LinearFromByte(128)) * 255, 128, 1e-3);
}

TEST(ConvertColour, FourColoursInLanesConvertAsEachOnItsOwn) {
    // The diffusion converts four strips' colours at once; each must come out bit for bit as
    // on its own, or the picture would depend on how its strips were grouped. Out of the gamut
    // (an error carried past it), 0 and below (no root taken) and tiny values (the root's first
    // guess from the float's bits) included.
    const convert::Linear colours[] = {{0, 0, 0},          {1, 1, 1},       {-0.05f, 0.5f, 1.05f},
                                       {1e-9f, 0, 2e-7f},   {0.2f, 0.7f, 0.01f}, {-1, -1, -1},
                                       {0.5f, 0.25f, 0.125f}, {1.05f, -0.02f, 0.3f}};
    for (size_t first = 0; first + convert::LANES <= std::size(colours); ++first) {
        convert::Lanes r, g, b;
        for (int l = 0; l < convert::LANES; ++l) {
            const convert::Linear& c = colours[first + static_cast<size_t>(l)];
            r[l] = c.r, g[l] = c.g, b[l] = c.b;
        }
        const convert::OklabLanes lanes = convert::QuickOklabFrom(r, g, b);
        for (int l = 0; l < convert::LANES; ++l) {
            const size_t i = first + static_cast<size_t>(l);
            const convert::Oklab one = convert::QuickOklabFrom(colours[i]);
            EXPECT_EQ(std::bit_cast<uint32_t>(lanes.l[l]), std::bit_cast<uint32_t>(one.l)) << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(lanes.a[l]), std::bit_cast<uint32_t>(one.a)) << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(lanes.b[l]), std::bit_cast<uint32_t>(one.b)) << i;
        }
    }
}

TEST(ConvertColour, UndiffusedPixelsTakeTheNearestOfTwoHundredAndFiftySixColours) {
    // The search walks a palette sorted by lightness and stops early; every pixel must still
    // get the colour nearest in Oklab, and among equal colours the first: the upper entries
    // repeat lower ones, so a search that takes the last of equals, or stops before a colour
    // of other lightness but nearer hue, picks another index.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    std::vector<convert::Srgb8> stored;
    for (int i = 0; i < 200; ++i) stored.push_back({next(), next(), next()});
    for (int i = 0; i < 56; ++i) stored.push_back(stored[static_cast<size_t>(i) * 3]);
    const convert::Palette palette = convert::MakePalette(stored, convert::PaletteKind::FREE);
    convert::LinearImage canvas(64, 64);
    for (size_t i = 0; i < canvas.pixels.size(); ++i)
        canvas.pixels[i] = i % 5 == 0 ? palette.shown[i % palette.shown.size()]
                                      : convert::LinearFrom({next(), next(), next()});
    const std::vector<uint8_t> indices =
        convert::DitherOnto(canvas, palette, convert::Dither::NONE, 1.0f);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const convert::Oklab wanted = convert::OklabFrom(canvas.pixels[i]);
        size_t nearest = 0;
        for (size_t k = 1; k < palette.lab.size(); ++k)
            if (convert::DistanceSquared(wanted, palette.lab[k]) <
                convert::DistanceSquared(wanted, palette.lab[nearest]))
                nearest = k;
        ASSERT_EQ(indices[i], nearest) << "pixel " << i;
    }
}

}  // namespace
