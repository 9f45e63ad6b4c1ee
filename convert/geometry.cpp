// Placement arithmetic, whole-number blocks, and the linear-light resampling through
// stb_image_resize.
#include "convert/geometry.hpp"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>

#include "convert/parallel.hpp"

namespace convert {

namespace {

constexpr int RGBA = 4;
constexpr int ALPHA = 3;

// How much a block's shape on the monitor weighs against its size: a block 10 % off square
// must be a third larger than a square one to be taken instead.
constexpr double SHAPE_WEIGHT = 3.0;

int Rounded(double value, int limit) {
    return std::clamp(static_cast<int>(std::lround(value)), 1, limit);
}

// A block's worth: larger is better, off square on the monitor is worse. Its size is the
// geometric mean of its sides in screen widths.
double BlockSize(int block_width, int block_height, double pixel_aspect) {
    return 0.5 * std::log(block_width * block_height * pixel_aspect);
}
double BlockSkew(int block_width, int block_height, double pixel_aspect) {
    return std::abs(std::log(block_width / (block_height * pixel_aspect)));
}

struct Block {
    int width = 0, height = 0;
};

// The block for a source that fits the canvas: for CONTAIN the largest that fits, for COVER the
// smallest that covers, nearly square on the monitor either way; for STRETCH the largest across
// and down apart.
Block BlockFor(int source_width, int source_height, int canvas_width, int canvas_height,
               double pixel_aspect, Fit fit) {
    const int most_across = canvas_width / source_width, most_down = canvas_height / source_height;
    if (fit == Fit::STRETCH) return {most_across, most_down};
    Block best;
    double best_score = -1e300;
    auto consider = [&](int across, int down, double sign) {
        const double score = sign * BlockSize(across, down, pixel_aspect) -
                             SHAPE_WEIGHT * BlockSkew(across, down, pixel_aspect);
        if (score > best_score) best = {across, down}, best_score = score;
    };
    if (fit == Fit::CONTAIN) {
        for (int down = 1; down <= most_down; ++down) {
            const double square = down * pixel_aspect;
            for (int across : {static_cast<int>(std::floor(square)),
                               static_cast<int>(std::ceil(square))})
                consider(std::clamp(across, 1, most_across), down, 1);
        }
        return best;
    }
    // COVER: at least this many, and a few more down so that the shape can come right.
    const int least_across = (canvas_width + source_width - 1) / source_width;
    const int least_down = (canvas_height + source_height - 1) / source_height;
    const int last_down =
        std::max(least_down, static_cast<int>(std::ceil(least_across / pixel_aspect))) + 2;
    for (int down = least_down; down <= last_down; ++down) {
        const double square = down * pixel_aspect;
        for (int across : {static_cast<int>(std::floor(square)),
                           static_cast<int>(std::ceil(square))})
            consider(std::max(across, least_across), down, -1);
    }
    return best;
}

// The placement of blocks of that size, centred, cut to the canvas.
Placement BlockPlacement(int source_width, int source_height, int canvas_width, int canvas_height,
                         Block block) {
    Placement p;
    const int width = source_width * block.width, height = source_height * block.height;
    p.block_width = block.width, p.block_height = block.height;
    p.origin_x = (canvas_width - width) / 2;
    p.origin_y = (canvas_height - height) / 2;
    p.x = std::max(0, p.origin_x);
    p.y = std::max(0, p.origin_y);
    p.width = std::min(canvas_width, p.origin_x + width) - p.x;
    p.height = std::min(canvas_height, p.origin_y + height) - p.y;
    p.left = static_cast<float>(p.x - p.origin_x) / static_cast<float>(width);
    p.right = static_cast<float>(p.x + p.width - p.origin_x) / static_cast<float>(width);
    p.top = static_cast<float>(p.y - p.origin_y) / static_cast<float>(height);
    p.bottom = static_cast<float>(p.y + p.height - p.origin_y) / static_cast<float>(height);
    return p;
}

// The source pixels the placement shows, one per canvas pixel of its region, by nearest
// neighbour: whole blocks, or the source pixel under each canvas pixel's middle.
std::vector<uint8_t> Sampled(const SourceImage& source, const Placement& p) {
    std::vector<uint8_t> placed(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * RGBA);
    auto column = [&](int i) {
        if (p.block_width) return (p.x + i - p.origin_x) / p.block_width;
        const double at = p.left + (i + 0.5) / p.width * (p.right - p.left);
        return std::clamp(static_cast<int>(at * source.width), 0, source.width - 1);
    };
    auto row = [&](int j) {
        if (p.block_height) return (p.y + j - p.origin_y) / p.block_height;
        const double at = p.top + (j + 0.5) / p.height * (p.bottom - p.top);
        return std::clamp(static_cast<int>(at * source.height), 0, source.height - 1);
    };
    std::vector<int> columns(static_cast<size_t>(p.width));
    for (int i = 0; i < p.width; ++i) columns[static_cast<size_t>(i)] = column(i);
    for (int j = 0; j < p.height; ++j) {
        const uint8_t* from = &source.rgba[static_cast<size_t>(row(j)) * static_cast<size_t>(source.width) * RGBA];
        uint8_t* to = &placed[static_cast<size_t>(j) * static_cast<size_t>(p.width) * RGBA];
        for (int i = 0; i < p.width; ++i)
            std::copy_n(from + static_cast<size_t>(columns[static_cast<size_t>(i)]) * RGBA, RGBA, to + i * RGBA);
    }
    return placed;
}

}  // namespace

Fit ParseFit(const std::string& text) {
    if (text == "contain") return Fit::CONTAIN;
    if (text == "cover") return Fit::COVER;
    if (text == "stretch") return Fit::STRETCH;
    if (text == "none") return Fit::NONE;
    throw Error("--fit: '" + text + "' is not contain, cover, stretch or none");
}

Scale ParseScale(const std::string& text) {
    if (text == "smooth") return Scale::SMOOTH;
    if (text == "nearest") return Scale::NEAREST;
    if (text == "auto") return Scale::AUTO;
    throw Error("--scale: '" + text + "' is not smooth, nearest or auto");
}

Placement Place(int source_width, int source_height, int canvas_width, int canvas_height,
                float pixel_aspect, Fit fit, Scale scale) {
    // A source of the screen's size is that screen's pixels, drawn for its pixel shape.
    if (source_width == canvas_width && source_height == canvas_height)
        return BlockPlacement(source_width, source_height, canvas_width, canvas_height, {1, 1});
    if (scale == Scale::NEAREST && fit != Fit::NONE && source_width <= canvas_width &&
        source_height <= canvas_height)
        return BlockPlacement(
            source_width, source_height, canvas_width, canvas_height,
            BlockFor(source_width, source_height, canvas_width, canvas_height, pixel_aspect, fit));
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
        case Fit::NONE: {
            p.width = std::min(source_width, canvas_width);
            p.height = std::min(source_height, canvas_height);
            const int cut_x = (source_width - p.width) / 2, cut_y = (source_height - p.height) / 2;
            p.left = static_cast<float>(cut_x) / static_cast<float>(source_width);
            p.right = p.left + static_cast<float>(p.width) / static_cast<float>(source_width);
            p.top = static_cast<float>(cut_y) / static_cast<float>(source_height);
            p.bottom = p.top + static_cast<float>(p.height) / static_cast<float>(source_height);
            p.x = (canvas_width - p.width) / 2;
            p.y = (canvas_height - p.height) / 2;
            p.block_width = p.block_height = 1;
            p.origin_x = p.x - cut_x, p.origin_y = p.y - cut_y;
            return p;
        }
    }
    p.x = (canvas_width - p.width) / 2;
    p.y = (canvas_height - p.height) / 2;
    return p;
}

bool ShownLarge(int source_width, int source_height, int canvas_width, int canvas_height,
                float pixel_aspect) {
    return 2 * source_width <= canvas_width &&
           2 * source_height <= canvas_height * double{pixel_aspect};
}

LinearImage FitOnCanvas(const SourceImage& source, int canvas_width, int canvas_height,
                        float pixel_aspect, Fit fit, Srgb8 background, Scale scale) {
    const Placement p =
        Place(source.width, source.height, canvas_width, canvas_height, pixel_aspect, fit, scale);
    std::vector<uint8_t> sampled;
    const uint8_t* placed = source.rgba.data();  // p.width x p.height, RGBA
    const bool whole = p.left == 0 && p.top == 0 && p.right == 1 && p.bottom == 1;
    if (scale == Scale::NEAREST || p.block_width) {
        sampled = Sampled(source, p);
        placed = sampled.data();
    } else if (!whole || p.width != source.width || p.height != source.height) {
        // (A source of the canvas's size, shown whole, is taken as it is: scaling would give
        // each pixel back.)
        sampled.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * RGBA);
        placed = sampled.data();
        if (!stbir_resize_region(source.rgba.data(), source.width, source.height,
                                 source.width * RGBA, sampled.data(), p.width, p.height,
                                 p.width * RGBA, STBIR_TYPE_UINT8, RGBA, ALPHA, 0,
                                 STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                 STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, p.left,
                                 p.top, p.right, p.bottom))
            throw Error("out of memory while scaling");
    }

    const Linear back = LinearFrom(background);
    LinearImage canvas(canvas_width, canvas_height, back);
    ForEachRow(p.height, [&](int y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &placed[PixelIndex(x, y, p.width) * RGBA];
            const float a = px[ALPHA] / 255.0f;
            const Linear fore = LinearFrom({px[0], px[1], px[2]});
            canvas.At(p.x + x, p.y + y) = {a * fore.r + (1 - a) * back.r,
                                           a * fore.g + (1 - a) * back.g,
                                           a * fore.b + (1 - a) * back.b};
        }
    });
    return canvas;
}

}  // namespace convert
