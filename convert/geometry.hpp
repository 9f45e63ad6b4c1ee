// Fitting a source onto a target's screen: scale in linear light, correct for the pixel shape,
// and compose transparency and the margins over the background.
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

// Where the source lands on the canvas, in canvas pixels.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    // The part of the source that is shown, as fractions of its width and height.
    float left = 0, top = 0, right = 1, bottom = 1;
};

// pixel_aspect is a canvas pixel's height over its width; source pixels are square.
Placement Place(int source_width, int source_height, int canvas_width, int canvas_height,
                float pixel_aspect, Fit fit);

// The canvas: the source placed, filtered in linear light (Mitchell when shrinking,
// Catmull-Rom when enlarging), over the background.
LinearImage FitOnCanvas(const SourceImage& source, int canvas_width, int canvas_height,
                        float pixel_aspect, Fit fit, Srgb8 background);

}  // namespace convert
