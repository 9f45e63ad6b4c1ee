// Colour arithmetic: sRGB and linear light, Oklab for perceptual distance, colours on the command
// line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "convert/lanes.hpp"

namespace convert {

// A colour in linear light, each component 0 to 1.
struct Linear {
    float r = 0, g = 0, b = 0;
};

// A colour in Oklab: lightness L (0 to 1) and the two opponent axes.
struct Oklab {
    float l = 0, a = 0, b = 0;
};

struct Srgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Srgb8&) const = default;
};

// sRGB-coded byte to linear light, through a table.
float LinearFromByte(uint8_t value);
// Linear light to the nearest sRGB-coded byte; clamps.
uint8_t ByteFromLinear(float value);

inline Linear LinearFrom(Srgb8 c) {
    return {LinearFromByte(c.r), LinearFromByte(c.g), LinearFromByte(c.b)};
}
inline Srgb8 Srgb8From(Linear c) {
    return {ByteFromLinear(c.r), ByteFromLinear(c.g), ByteFromLinear(c.b)};
}

// Oklab's matrices (Björn Ottosson's): linear light to cone responses, and the cube roots of
// those to L, a, b.
inline constexpr float LMS_FROM_LINEAR[3][3] = {{0.4122214708f, 0.5363325363f, 0.0514459929f},
                                                {0.2119034982f, 0.6806995451f, 0.1073969566f},
                                                {0.0883024619f, 0.2817188376f, 0.6299787005f}};
inline constexpr float LAB_FROM_ROOTS[3][3] = {{0.2104542553f, 0.7936177850f, -0.0040720468f},
                                               {1.9779984951f, -2.4285922050f, 0.4505937099f},
                                               {0.0259040371f, 0.7827717662f, -0.8086757660f}};

// L, a and b from the cube roots of the cone responses.
inline Oklab OklabFromRoots(float l, float m, float s) {
    constexpr auto& M = LAB_FROM_ROOTS;
    return {M[0][0] * l + M[0][1] * m + M[0][2] * s, M[1][0] * l + M[1][1] * m + M[1][2] * s,
            M[2][0] * l + M[2][1] * m + M[2][2] * s};
}

Oklab OklabFrom(Linear c);

// The cube roots of four values from the float's bits and two Newton steps, near to a
// millionth; 0 for a value of 0 or less.
inline Lanes QuickCubeRoots(Lanes v) {
    Lanes y = std::bit_cast<Lanes>(std::bit_cast<LaneBits>(v) / 3u + 709921077u);
    y = (2 * y + v / (y * y)) / 3;
    y = (2 * y + v / (y * y)) / 3;
    const LaneBits taken = ~(v <= 0);  // all ones where the root is taken, else 0
    return std::bit_cast<Lanes>(std::bit_cast<LaneBits>(y) & taken);
}

// OklabFrom with QuickCubeRoots: searches convert thousands of times per pixel, and the
// library's cube root would be most of their time. The three cone responses go side by side
// in the lanes of one vector, each through the same steps as on its own.
inline Oklab QuickOklabFrom(Linear c) {
    constexpr auto& M = LMS_FROM_LINEAR;
    const Lanes lms = QuickCubeRoots(Lanes{M[0][0], M[1][0], M[2][0], 0} * c.r +
                                     Lanes{M[0][1], M[1][1], M[2][1], 0} * c.g +
                                     Lanes{M[0][2], M[1][2], M[2][2], 0} * c.b);
    return OklabFromRoots(lms[0], lms[1], lms[2]);
}

// QuickOklabFrom of four colours at once, a colour a lane, each component in its own vector:
// every lane goes through the same steps as QuickOklabFrom's, and comes out the same.
struct OklabLanes {
    Lanes l, a, b;
};
inline OklabLanes QuickOklabFrom(Lanes r, Lanes g, Lanes b) {
    constexpr auto& M = LMS_FROM_LINEAR;
    const Lanes l = QuickCubeRoots(M[0][0] * r + M[0][1] * g + M[0][2] * b);
    const Lanes m = QuickCubeRoots(M[1][0] * r + M[1][1] * g + M[1][2] * b);
    const Lanes s = QuickCubeRoots(M[2][0] * r + M[2][1] * g + M[2][2] * b);
    constexpr auto& R = LAB_FROM_ROOTS;
    return {R[0][0] * l + R[0][1] * m + R[0][2] * s, R[1][0] * l + R[1][1] * m + R[1][2] * s,
            R[2][0] * l + R[2][1] * m + R[2][2] * s};
}
// The same for the four colours from p on.
inline OklabLanes QuickOklabFrom(const Linear* p) {
    return QuickOklabFrom(Lanes{p[0].r, p[1].r, p[2].r, p[3].r}, Lanes{p[0].g, p[1].g, p[2].g, p[3].g},
                          Lanes{p[0].b, p[1].b, p[2].b, p[3].b});
}

inline float DistanceSquared(const Oklab& x, const Oklab& y) {
    float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

// Below this chroma in Oklab a colour counts as grey.
constexpr float NEUTRAL_CHROMA = 0.02f;
inline bool IsNeutral(const Oklab& c) {
    return c.a * c.a + c.b * c.b <= NEUTRAL_CHROMA * NEUTRAL_CHROMA;
}

// Relative luminance (Rec. 709 weights) of a linear colour.
inline float Luminance(Linear c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// "#RRGGBB", "RRGGBB", "R,G,B" (0 to 255 each) or one of black, white, grey, red, green, blue.
// Throws Error naming the text.
Srgb8 ParseColour(const std::string& text);

// A 0-255 palette byte whose top six bits are the nearest 6-bit DAC value, with those bits
// repeated below: the byte the DAC shows exactly after the viewer's shift right by 2.
uint8_t DacByte(uint8_t value);
// DacByte of each component.
inline Srgb8 DacColour(Srgb8 c) { return {DacByte(c.r), DacByte(c.g), DacByte(c.b)}; }
// The 8-bit intensity a monitor shows for a 6-bit DAC value.
inline uint8_t DacShown(uint8_t dac) { return static_cast<uint8_t>(dac << 2 | dac >> 4); }

// The EGA's four intensities per component, as palette bytes: off, one third, two thirds, full.
constexpr std::array<uint8_t, 4> EGA_LEVELS = {0x00, 0x55, 0xAA, 0xFF};

}  // namespace convert
