// Turning a linear-light canvas into palette indices: error diffusion or ordered dithering in
// linear light, each pixel matched to the nearest palette colour (in Oklab, or on the EGA's
// far-apart colours by the eye's metric).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/eye.hpp"
#include "convert/image.hpp"
#include "convert/palette.hpp"

namespace convert {

enum class Dither {
    NONE,             // nearest colour only
    FLOYD_STEINBERG,  // serpentine Floyd-Steinberg error diffusion
    ATKINSON,         // Atkinson's diffusion: three quarters of the error, crisper
    ORDERED,          // an 8 x 8 Bayer matrix: regular patterns, which run-length code well
};

Dither ParseDither(const std::string& text);  // throws Error

// One index per canvas pixel into palette (as the display shows it). level scales the
// diffused error or the ordered pattern, 0 to 1. Full Floyd-Steinberg onto 16 colours or fewer
// is then refined (Refinement), unless refine is false.
std::vector<uint8_t> DitherOnto(const LinearImage& canvas, const Palette& palette, Dither dither,
                                float level, bool refine = true);

// Whether DitherOnto refines what it diffuses with this dithering onto this palette.
bool Refines(const Palette& palette, Dither dither, float level);

// The most passes the refinement makes over the picture; it ends sooner when a pass changes
// nothing.
constexpr int ALL_PASSES = 12;

// The refinement (Refine) of pictures dithered onto one canvas, which must outlive it: what
// depends on the canvas alone, the canvas as the eye sees it and the metric there, is worked
// out once for every palette and pass. `seen` is Seen(canvas) where that is known already.
class Refinement {
public:
    explicit Refinement(const LinearImage& canvas, std::shared_ptr<const LinearImage> seen = nullptr);
    ~Refinement();
    // DitherOnto's diffused indices refined as DitherOnto refines them, up to `passes` passes:
    // more passes later take it on from there.
    void Run(const Palette& palette, std::vector<uint8_t>& indices, int passes = ALL_PASSES) const;
    void Run(const std::vector<Linear>& colours, std::vector<uint8_t>& indices,
             const std::vector<uint8_t>& grey_at, int passes) const;

private:
    struct Canvas;
    std::unique_ptr<Canvas> canvas_;
};

// Black (0) and white (1) by the grey that looks as light as each colour: dark parts are 0,
// light parts 1. Full Floyd-Steinberg
// is then refined pixel by pixel towards the source as the eye blends it, keeping the number
// of lit pixels.
std::vector<uint8_t> DitherMonochrome(const LinearImage& canvas, Dither dither, float level);

// The canvas as the display shows the indices.
LinearImage Shown(const std::vector<uint8_t>& indices, int width, int height,
                  const Palette& palette);

// Indices moved, pixel by pixel, to where the error the eye sees (EyeError) is least: a pixel
// takes a neighbour's colour wherever that lowers it, a grey one only where grey_at is set
// (unless it is empty). colours[i] is what index i shows.
void Refine(const LinearImage& canvas, const std::vector<Linear>& colours,
            std::vector<uint8_t>& indices, const std::vector<uint8_t>& grey_at = {},
            int passes = ALL_PASSES);

// The error Refine lowers: the sum over the pixels of the squared difference between the
// blurred picture and the blurred canvas, each weighed by the Oklab metric at the canvas's
// colour (eye.hpp).
double EyeError(const LinearImage& canvas, const std::vector<Linear>& colours,
                const std::vector<uint8_t>& indices);

}  // namespace convert
