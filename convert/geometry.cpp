// Placement arithmetic and the linear-light resampling through stb_image_resize.
#include "convert/geometry.hpp"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

namespace convert {

namespace {

constexpr int RGBA = 4;
constexpr int ALPHA = 3;

int Rounded(double value, int limit) {
    return std::clamp(static_cast<int>(std::lround(value)), 1, limit);
}

}  // namespace

Fit ParseFit(const std::string& text) {
    if (text == "contain") return Fit::CONTAIN;
    if (text == "cover") return Fit::COVER;
    if (text == "stretch") return Fit::STRETCH;
    if (text == "none") return Fit::NONE;
    throw Error("--fit: '" + text + "' is not contain, cover, stretch or none");
}

Placement Place(int source_width, int source_height, int canvas_width, int canvas_height,
                float pixel_aspect, Fit fit) {
    Placement p;
    // Work in the screen's physical units: a canvas pixel is 1 wide and pixel_aspect high.
    const double canvas_w = canvas_width, canvas_h = canvas_height * double{pixel_aspect};
    const double scale_contain = std::min(canvas_w / source_width, canvas_h / source_height);
    const double scale_cover = std::max(canvas_w / source_width, canvas_h / source_height);
    switch (fit) {
        case Fit::CONTAIN:
            p.width = Rounded(source_width * scale_contain, canvas_width);
            p.height = Rounded(source_height * scale_contain / pixel_aspect, canvas_height);
            break;
        case Fit::COVER: {
            const double shown_w = canvas_w / (source_width * scale_cover);
            const double shown_h = canvas_h / (source_height * scale_cover);
            p.left = static_cast<float>((1 - shown_w) / 2), p.right = 1 - p.left;
            p.top = static_cast<float>((1 - shown_h) / 2), p.bottom = 1 - p.top;
            p.width = canvas_width, p.height = canvas_height;
            break;
        }
        case Fit::STRETCH:
            p.width = canvas_width, p.height = canvas_height;
            break;
        case Fit::NONE:
            p.width = std::min(source_width, canvas_width);
            p.height = std::min(source_height, canvas_height);
            p.left = static_cast<float>((source_width - p.width) / 2) / source_width;
            p.right = p.left + static_cast<float>(p.width) / source_width;
            p.top = static_cast<float>((source_height - p.height) / 2) / source_height;
            p.bottom = p.top + static_cast<float>(p.height) / source_height;
            break;
    }
    p.x = (canvas_width - p.width) / 2;
    p.y = (canvas_height - p.height) / 2;
    return p;
}

LinearImage FitOnCanvas(const SourceImage& source, int canvas_width, int canvas_height,
                        float pixel_aspect, Fit fit, Srgb8 background) {
    const Placement p =
        Place(source.width, source.height, canvas_width, canvas_height, pixel_aspect, fit);
    std::vector<uint8_t> placed(static_cast<size_t>(p.width) * p.height * RGBA);
    if (fit == Fit::NONE) {
        const int sx = static_cast<int>(std::lround(p.left * source.width));
        const int sy = static_cast<int>(std::lround(p.top * source.height));
        for (int y = 0; y < p.height; ++y)
            std::copy_n(&source.rgba[(static_cast<size_t>(sy + y) * source.width + sx) * RGBA],
                        static_cast<size_t>(p.width) * RGBA,
                        &placed[static_cast<size_t>(y) * p.width * RGBA]);
    } else if (!stbir_resize_region(source.rgba.data(), source.width, source.height,
                                    source.width * RGBA, placed.data(), p.width, p.height,
                                    p.width * RGBA, STBIR_TYPE_UINT8, RGBA, ALPHA, 0,
                                    STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                    STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, p.left,
                                    p.top, p.right, p.bottom)) {
        throw Error("out of memory while scaling");
    }

    const Linear back = LinearFrom(background);
    LinearImage canvas(canvas_width, canvas_height, back);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &placed[(static_cast<size_t>(y) * p.width + x) * RGBA];
            const float a = px[ALPHA] / 255.0f;
            const Linear fore = LinearFrom({px[0], px[1], px[2]});
            canvas.At(p.x + x, p.y + y) = {a * fore.r + (1 - a) * back.r,
                                           a * fore.g + (1 - a) * back.g,
                                           a * fore.b + (1 - a) * back.b};
        }
    }
    return canvas;
}

}  // namespace convert
