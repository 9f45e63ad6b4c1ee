// Fitting a source onto a target's screen: scale in linear light or by nearest neighbour,
// correct for the pixel shape, and compose transparency and the margins over the background.
#pragma once

#include <string>

#include "convert/image.hpp"

namespace convert {

enum class Fit {
    CONTAIN,  // all of the source, as large as fits, centred; margins take the background
    COVER,    // the whole screen, the source's overflow cut equally on both sides
    STRETCH,  // the whole source on the whole screen, its shape not kept
    NONE,     // one source pixel per screen pixel, centred, cut where it overflows
};

Fit ParseFit(const std::string& text);  // throws Error

enum class Scale {
    SMOOTH,   // filtered in linear light: photos
    NEAREST,  // each source pixel a block of whole screen pixels: pixel art, few colours
    AUTO,     // one of the two, chosen from the source (ChooseScale)
};

Scale ParseScale(const std::string& text);  // throws Error

// Where the source lands on the canvas, in canvas pixels.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    // The part of the source that is shown, as fractions of its width and height.
    float left = 0, top = 0, right = 1, bottom = 1;
    // Nearest-neighbour blocks: screen pixels per source pixel across and down, with the canvas
    // position of source pixel 0, 0 (before the negative of a cut); 0 when not whole numbers.
    int block_width = 0, block_height = 0;
    int origin_x = 0, origin_y = 0;

    bool Covers(int canvas_width, int canvas_height) const {
        return x == 0 && y == 0 && width == canvas_width && height == canvas_height;
    }
};

// pixel_aspect is a canvas pixel's height over its width; source pixels are square. A source
// of the canvas's own size is taken pixel for pixel, whatever the fit and the pixel shape.
// NEAREST places whole-number blocks when the source fits the canvas, each block as near to
// square on the monitor as whole numbers allow; a larger source is sampled where SMOOTH would
// place it. AUTO counts as SMOOTH.
Placement Place(int source_width, int source_height, int canvas_width, int canvas_height,
                float pixel_aspect, Fit fit, Scale scale = Scale::SMOOTH);

// Whether the source, fitted, shows at least twice its size across and down on the monitor.
bool ShownLarge(int source_width, int source_height, int canvas_width, int canvas_height,
                float pixel_aspect);

// The canvas: the source placed over the background, filtered in linear light (Mitchell when
// shrinking, Catmull-Rom when enlarging) or, with NEAREST, each pixel one source pixel's colour.
LinearImage FitOnCanvas(const SourceImage& source, int canvas_width, int canvas_height,
                        float pixel_aspect, Fit fit, Srgb8 background,
                        Scale scale = Scale::SMOOTH);

}  // namespace convert
