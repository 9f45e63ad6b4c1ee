// sRGB transfer curve, Oklab and colour names.
#include "convert/colour.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>

#include "convert/indexed_picture.hpp"

namespace convert {

namespace {

float SrgbToLinear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

uint8_t ByteByCurve(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround(LinearToSrgb(value) * 255.0f));
}

// Linear light to bytes, the curve's pow taken out of the loop: every pixel of every canvas
// passes through ByteFromLinear, and the pow was a tenth of a 256-colour conversion. A bucket
// of linear values gives the byte at its lower end, and the byte steps up while the value is
// at or past the least value of the next byte (found on the curve, float by float), so each
// byte is the one the curve gives.
constexpr int BUCKETS = 4096;

struct ByteTable {
    std::array<float, 256> linear{};
    std::array<float, 256> least{};  // least[b]: the least value that is byte b, b > 0
    std::array<uint8_t, BUCKETS> bucket{};
    ByteTable() {
        for (int i = 0; i < 256; ++i)
            linear[static_cast<size_t>(i)] = SrgbToLinear(static_cast<float>(i) / 255.0f);
        // The curve rises with the value, so the floats of each byte follow each other; among
        // the non-negative floats, the order of their bits is their order.
        for (int b = 1; b < 256; ++b) {
            uint32_t low = 0, high = std::bit_cast<uint32_t>(1.0f);
            while (low < high) {
                const uint32_t middle = low + (high - low) / 2;
                if (ByteByCurve(std::bit_cast<float>(middle)) >= b)
                    high = middle;
                else
                    low = middle + 1;
            }
            least[static_cast<size_t>(b)] = std::bit_cast<float>(low);
        }
        for (int i = 0; i < BUCKETS; ++i)
            bucket[static_cast<size_t>(i)] = ByteByCurve(static_cast<float>(i) / BUCKETS);
    }
};

const ByteTable& Table() {
    static const ByteTable table;
    return table;
}

}  // namespace

float LinearFromByte(uint8_t value) { return Table().linear[value]; }

uint8_t ByteFromLinear(float value) {
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    const ByteTable& table = Table();
    size_t b = table.bucket[static_cast<size_t>(value * BUCKETS)];
    while (b < 255 && value >= table.least[b + 1]) ++b;
    return static_cast<uint8_t>(b);
}

Oklab OklabFrom(Linear c) {
    constexpr auto& M = LMS_FROM_LINEAR;
    const float l = M[0][0] * c.r + M[0][1] * c.g + M[0][2] * c.b;
    const float m = M[1][0] * c.r + M[1][1] * c.g + M[1][2] * c.b;
    const float s = M[2][0] * c.r + M[2][1] * c.g + M[2][2] * c.b;
    return OklabFromRoots(std::cbrt(std::max(l, 0.0f)), std::cbrt(std::max(m, 0.0f)),
                          std::cbrt(std::max(s, 0.0f)));
}

Srgb8 ParseColour(const std::string& text) {
    struct Named {
        const char* name;
        Srgb8 colour;
    };
    static constexpr Named NAMES[] = {
        {"black", {0, 0, 0}},      {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
        {"gray", {128, 128, 128}}, {"red", {255, 0, 0}},       {"green", {0, 255, 0}},
        {"blue", {0, 0, 255}},
    };
    for (const Named& n : NAMES)
        if (text == n.name) return n.colour;
    unsigned r = 0, g = 0, b = 0;
    char end = 0;
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
        std::sscanf(hex.c_str(), "%2x%2x%2x", &r, &g, &b) == 3)
        return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    if (std::sscanf(text.c_str(), "%u,%u,%u%c", &r, &g, &b, &end) == 3 && r < 256 && g < 256 &&
        b < 256)
        return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    throw Error("'" + text + "' is not a colour (give #RRGGBB, R,G,B or a name such as black)");
}

uint8_t DacByte(uint8_t value) {
    int dac = (value * 63 + 127) / 255;
    return DacShown(static_cast<uint8_t>(dac));
}

}  // namespace convert
