// Dithering kernels and the colour-difference figure.
#include "convert/dither.hpp"

#include <algorithm>
#include <array>
#include <barrier>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <thread>

namespace convert {

namespace {

// One neighbour that receives part of a pixel's error: its offset along the row (mirrored on
// right-to-left rows), down, and its share.
struct Share {
    int dx, dy;
    float weight;
};
constexpr Share FLOYD_STEINBERG_SHARES[] = {
    {1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
constexpr Share ATKINSON_SHARES[] = {{1, 0, 1 / 8.0f}, {2, 0, 1 / 8.0f}, {-1, 1, 1 / 8.0f},
                                     {0, 1, 1 / 8.0f}, {1, 1, 1 / 8.0f}, {0, 2, 1 / 8.0f}};

constexpr int BAYER[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The Bayer threshold at a pixel, -0.5 to 0.5.
float BayerOffset(int x, int y) { return (BAYER[y & 7][x & 7] + 0.5f) / 64.0f - 0.5f; }

Linear Clamped(Linear c) {
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
}

// The share of each error passed on when matching palette colours. Colours are matched in
// Oklab while errors are carried in linear light, and there the whole error can build up instead
// of settling (streaks through flat dark areas); dropping a tenth keeps it bounded and costs
// nothing visible.
constexpr float PALETTE_DIFFUSED_SHARE = 0.9f;

// Palettes up to this size are refined after diffusion; for more colours diffusion alone comes
// close, and the search would cost more than the rest of the conversion.
constexpr size_t REFINED_COLOURS = 16;

// The ordered pattern's strength, in steps of the palette's spacing.
constexpr float ORDERED_SPREAD = 0.5f;

// How far outside the gamut an accumulated value may stay, in linear light.
constexpr float ERROR_MARGIN = 0.05f;

Linear Held(Linear c) {
    auto hold = [](float v) { return std::clamp(v, -ERROR_MARGIN, 1 + ERROR_MARGIN); };
    return {hold(c.r), hold(c.g), hold(c.b)};
}

uint8_t Nearest(const Palette& palette, Linear colour) {
    const Oklab lab = OklabFrom(colour);
    float best = std::numeric_limits<float>::max();
    uint8_t index = 0;
    for (size_t i = 0; i < palette.lab.size(); ++i) {
        const float d = DistanceSquared(lab, palette.lab[i]);
        if (d < best) best = d, index = static_cast<uint8_t>(i);
    }
    return index;
}

std::span<const Share> SharesOf(Dither dither) {
    if (dither == Dither::ATKINSON) return ATKINSON_SHARES;
    return FLOYD_STEINBERG_SHARES;
}

// Error diffusion over a working copy, serpentine: even rows left to right, odd rows back.
// choose(colour) gives the index and the colour it shows.
template <typename Choose>
std::vector<uint8_t> Diffuse(const LinearImage& canvas, Dither dither, float level, Choose choose) {
    LinearImage work = canvas;
    std::vector<uint8_t> indices(canvas.pixels.size());
    const std::span<const Share> shares = SharesOf(dither);
    for (int y = 0; y < canvas.height; ++y) {
        const bool backwards = y % 2;
        for (int i = 0; i < canvas.width; ++i) {
            const int x = backwards ? canvas.width - 1 - i : i;
            // The colour is matched within the gamut, but the error is taken from the value
            // before clamping, so that negative errors are not lost: dropping them would carry
            // a bias that grows across flat dark areas. The margin bounds how far it can build.
            const Linear held = Held(work.At(x, y));
            const auto [index, shown] = choose(Clamped(held));
            indices[static_cast<size_t>(y) * canvas.width + x] = index;
            const Linear error{(held.r - shown.r) * level, (held.g - shown.g) * level,
                               (held.b - shown.b) * level};
            for (const Share& s : shares) {
                const int nx = x + (backwards ? -s.dx : s.dx), ny = y + s.dy;
                if (nx < 0 || nx >= canvas.width || ny >= canvas.height) continue;
                Linear& n = work.At(nx, ny);
                n.r += error.r * s.weight, n.g += error.g * s.weight, n.b += error.b * s.weight;
            }
        }
    }
    return indices;
}

Linear Blurred(const LinearImage& image, int x, int y) {
    // A 3 x 3 binomial kernel, edges repeated.
    constexpr float K[3] = {0.25f, 0.5f, 0.25f};
    Linear sum;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const Linear& p = image.At(std::clamp(x + dx, 0, image.width - 1),
                                       std::clamp(y + dy, 0, image.height - 1));
            const float w = K[dx + 1] * K[dy + 1];
            sum.r += p.r * w, sum.g += p.g * w, sum.b += p.b * w;
        }
    }
    return sum;
}

// 16 times the 3 x 3 binomial blur (MeanDeltaE's) of the bits around (x, y), edges repeated.
int BlurredBits(const std::vector<uint8_t>& bits, int width, int height, int x, int y) {
    constexpr int K[3] = {1, 2, 1};
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        const size_t row = static_cast<size_t>(std::clamp(y + dy, 0, height - 1)) * width;
        for (int dx = -1; dx <= 1; ++dx)
            sum += bits[row + std::clamp(x + dx, 0, width - 1)] * K[dx + 1] * K[dy + 1];
    }
    return sum;
}

// Along one axis, the 3 x 3 binomial blur's weight (in sixteenths over both axes) of pixel q in
// the blurred value at p, on a line of n pixels whose ends repeat.
int BlurWeight(int p, int q, int n) {
    constexpr int K[3] = {1, 2, 1};
    if (q < p - 1 || q > p + 1) return 0;
    if (p > 0 && p < n - 1) return K[q - p + 1];
    int w = 0;
    for (int d = -1; d <= 1; ++d) w += std::clamp(p + d, 0, n - 1) == q ? K[d + 1] : 0;
    return w;
}

constexpr int NEIGHBOURS[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                  {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Passes of try_at(x, y), which tries a better choice at a pixel and says whether it took one,
// until a pass takes none. Each try reads and writes only within `radius` of its pixel. In
// raster order, or side by side: then the pixels of one phase, 2 * radius + 1 apart, are tried
// on several threads with the same result as one by one. The first pass visits every pixel,
// each later one only those within reach of a change, as no other can have found a better
// choice since.
template <typename TryAt>
void Settle(int width, int height, int radius, bool side_by_side, TryAt try_at) {
    constexpr int MAX_PASSES = 12;
    constexpr unsigned MAX_THREADS = 8;
    const int spacing = side_by_side ? 2 * radius + 1 : 1, reach = 2 * radius;
    const int threads =
        side_by_side
            ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS))
            : 1;
    std::vector<uint8_t> visit(static_cast<size_t>(width) * height, 1), next(visit.size(), 0);
    std::vector<std::vector<std::pair<int, int>>> changes(threads);
    int pass = 0, phase = 0;
    bool done = false;
    auto phase_done = [&]() noexcept {
        if (++phase < spacing * spacing) return;
        phase = 0;
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (auto& list : changes) {
            for (const auto& [cx, cy] : list)
                for (int y = std::max(cy - reach, 0); y <= std::min(cy + reach, height - 1); ++y)
                    for (int x = std::max(cx - reach, 0); x <= std::min(cx + reach, width - 1); ++x)
                        next[static_cast<size_t>(y) * width + x] = 1;
            any = any || !list.empty();
            list.clear();
        }
        visit.swap(next);
        done = !any || ++pass == MAX_PASSES;
    };
    std::barrier sync(threads, phase_done);
    auto work = [&](int t) {
        while (!done) {
            const int py = phase / spacing, px = phase % spacing;
            for (int y = py + t * spacing; y < height; y += spacing * threads)
                for (int x = px; x < width; x += spacing)
                    if (visit[static_cast<size_t>(y) * width + x] && try_at(x, y))
                        changes[t].push_back({x, y});
            sync.arrive_and_wait();
        }
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work, t);
    work(0);
}

// Direct binary search: toggles a pixel, or swaps it with an unlike neighbour, wherever that
// lowers the error the eye sees, the Oklab distance between the blurred source and the blurred
// black and white. Diffusion alone leaves tones off (a coloured source is lighter in Oklab than
// its luminance's grey) and textures uneven; this settles both. A blurred mixture of bits is one
// of 17 greys, so each pixel's error is a lookup.
void RefineMonochrome(const LinearImage& canvas, std::vector<uint8_t>& bits) {
    const int width = canvas.width, height = canvas.height;
    std::vector<Oklab> wanted(bits.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wanted[static_cast<size_t>(y) * width + x] = OklabFrom(Blurred(canvas, x, y));
    std::array<Oklab, 17> grey;
    for (int k = 0; k <= 16; ++k) grey[k] = OklabFrom({k / 16.0f, k / 16.0f, k / 16.0f});
    // level[i]: 16 times the blurred picture at i, kept up to date as pixels flip.
    std::vector<uint8_t> level(bits.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(BlurredBits(bits, width, height, x, y));
    std::vector<float> error(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        error[i] = std::sqrt(DistanceSquared(wanted[i], grey[level[i]]));

    // Flips the pixels at a and, when b is not a, at b too, when that lowers the error around
    // them.
    auto try_flip = [&](int ax, int ay, int bx, int by) {
        const int x0 = std::max(std::min(ax, bx) - 1, 0),
                  x1 = std::min(std::max(ax, bx) + 1, width - 1);
        const int y0 = std::max(std::min(ay, by) - 1, 0),
                  y1 = std::min(std::max(ay, by) + 1, height - 1);
        const size_t a = static_cast<size_t>(ay) * width + ax,
                     b = static_cast<size_t>(by) * width + bx;
        const int sign_a = bits[a] ? -1 : 1, sign_b = b == a ? 0 : bits[b] ? -1 : 1;
        float before = 0, after = 0;
        std::array<uint8_t, 16> levels;
        std::array<float, 16> errors;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++n) {
                const size_t i = static_cast<size_t>(y) * width + x;
                levels[n] = static_cast<uint8_t>(
                    level[i] + sign_a * BlurWeight(x, ax, width) * BlurWeight(y, ay, height) +
                    sign_b * BlurWeight(x, bx, width) * BlurWeight(y, by, height));
                before += error[i];
                after += errors[n] = std::sqrt(DistanceSquared(wanted[i], grey[levels[n]]));
            }
        if (after >= before - 1e-7f) return false;
        bits[a] ^= 1;
        if (b != a) bits[b] ^= 1;
        n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++n) {
                const size_t i = static_cast<size_t>(y) * width + x;
                level[i] = levels[n], error[i] = errors[n];
            }
        return true;
    };
    // A swap reads and writes blurred values up to two pixels from where it is tried. Raster
    // order settles closer here than phases do (flat tones in particular stay nearer their
    // light), and the search is quick enough on one thread.
    Settle(width, height, 2, false, [&](int x, int y) {
        if (try_flip(x, y, x, y)) return true;
        const uint8_t bit = bits[static_cast<size_t>(y) * width + x];
        for (const auto& [dx, dy] : NEIGHBOURS) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < width && ny >= 0 && ny < height &&
                bits[static_cast<size_t>(ny) * width + nx] != bit && try_flip(x, y, nx, ny))
                return true;
        }
        return false;
    });
}

// OklabFrom with a cube root from the float's bits and two Newton steps, near to a millionth:
// the palette search converts thousands of times per pixel, and the library's cube root would be
// most of its time.
Oklab QuickOklab(Linear c) {
    auto cube_root = [](float v) {
        if (v <= 0) return 0.0f;
        float y = std::bit_cast<float>(std::bit_cast<uint32_t>(v) / 3 + 709921077u);
        y = (2 * y + v / (y * y)) / 3;
        return (2 * y + v / (y * y)) / 3;
    };
    const float l = cube_root(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    const float m = cube_root(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    const float s = cube_root(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The same search for palette pictures: each pixel may take the colour of one of its
// neighbours instead of its own, where the blurred picture then comes closer to the blurred
// source in Oklab. Only neighbours' colours are tried: those are the mixtures diffusion chose
// there, and trying all would cost a multiple.
void RefinePalette(const LinearImage& canvas, const Palette& palette,
                   std::vector<uint8_t>& indices) {
    const int width = canvas.width, height = canvas.height;
    std::vector<Oklab> wanted(indices.size());
    LinearImage blurred(width, height);
    const LinearImage shown = Shown(indices, width, height, palette);
    std::vector<float> error(indices.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            wanted[i] = OklabFrom(Blurred(canvas, x, y));
            blurred.pixels[i] = Blurred(shown, x, y);
            error[i] = std::sqrt(DistanceSquared(wanted[i], QuickOklab(blurred.pixels[i])));
        }
    auto try_at = [&](int qx, int qy) {
        const size_t q = static_cast<size_t>(qy) * width + qx;
        const int x0 = std::max(qx - 1, 0), x1 = std::min(qx + 1, width - 1);
        const int y0 = std::max(qy - 1, 0), y1 = std::min(qy + 1, height - 1);
        float before = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) before += error[static_cast<size_t>(y) * width + x];
        std::array<bool, 256> tried{};
        tried[indices[q]] = true;
        float best = before - 1e-7f;
        int best_index = -1;
        std::array<float, 9> errors, best_errors;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const uint8_t c = indices[static_cast<size_t>(y) * width + x];
                if (tried[c]) continue;
                tried[c] = true;
                const Linear& from = palette.shown[indices[q]];
                const Linear& to = palette.shown[c];
                const Linear step{to.r - from.r, to.g - from.g, to.b - from.b};
                float after = 0;
                int n = 0;
                for (int py = y0; py <= y1; ++py)
                    for (int px = x0; px <= x1; ++px, ++n) {
                        const size_t i = static_cast<size_t>(py) * width + px;
                        const float w =
                            BlurWeight(px, qx, width) * BlurWeight(py, qy, height) / 16.0f;
                        const Linear& b = blurred.pixels[i];
                        after += errors[n] = std::sqrt(DistanceSquared(
                            wanted[i],
                            QuickOklab({b.r + step.r * w, b.g + step.g * w, b.b + step.b * w})));
                    }
                if (after < best) best = after, best_index = c, best_errors = errors;
            }
        if (best_index < 0) return false;
        const Linear& from = palette.shown[indices[q]];
        const Linear& to = palette.shown[best_index];
        indices[q] = static_cast<uint8_t>(best_index);
        int n = 0;
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px, ++n) {
                const size_t i = static_cast<size_t>(py) * width + px;
                const float w = BlurWeight(px, qx, width) * BlurWeight(py, qy, height) / 16.0f;
                Linear& b = blurred.pixels[i];
                b.r += (to.r - from.r) * w, b.g += (to.g - from.g) * w, b.b += (to.b - from.b) * w;
                error[i] = best_errors[n];
            }
        return true;
    };
    // A choice reads and writes blurred values and reads colours up to one pixel away.
    Settle(width, height, 1, true, try_at);
}

}  // namespace

Dither ParseDither(const std::string& text) {
    if (text == "none") return Dither::NONE;
    if (text == "fs") return Dither::FLOYD_STEINBERG;
    if (text == "atkinson") return Dither::ATKINSON;
    if (text == "ordered") return Dither::ORDERED;
    throw Error("--dither: '" + text + "' is not none, fs, atkinson or ordered");
}

std::vector<uint8_t> DitherOnto(const LinearImage& canvas, const Palette& palette, Dither dither,
                                float level) {
    if (dither == Dither::NONE || level <= 0) {
        std::vector<uint8_t> indices(canvas.pixels.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = Nearest(palette, canvas.pixels[i]);
        return indices;
    }
    if (dither == Dither::ORDERED) {
        // The pattern's strength follows the palette's spacing: about half a step of a cube of
        // that many colours, which measured best on photographs.
        const float spread =
            level * ORDERED_SPREAD / std::cbrt(static_cast<float>(palette.lab.size()));
        std::vector<uint8_t> indices(canvas.pixels.size());
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                const float offset = BayerOffset(x, y) * spread;
                const Linear& p = canvas.At(x, y);
                indices[static_cast<size_t>(y) * canvas.width + x] =
                    Nearest(palette, Clamped({p.r + offset, p.g + offset, p.b + offset}));
            }
        }
        return indices;
    }
    std::vector<uint8_t> indices =
        Diffuse(canvas, dither, level * PALETTE_DIFFUSED_SHARE, [&palette](Linear wanted) {
            const uint8_t index = Nearest(palette, wanted);
            return std::pair{index, palette.shown[index]};
        });
    if (dither == Dither::FLOYD_STEINBERG && level >= 1 && palette.lab.size() <= REFINED_COLOURS)
        RefinePalette(canvas, palette, indices);
    return indices;
}

std::vector<uint8_t> DitherMonochrome(const LinearImage& canvas, Dither dither, float level) {
    // Work on luminance alone: the grey a mixture of black and white pixels makes.
    LinearImage grey(canvas.width, canvas.height);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const float y = Luminance(canvas.pixels[i]);
        grey.pixels[i] = {y, y, y};
    }
    if (dither == Dither::NONE || dither == Dither::ORDERED || level <= 0) {
        std::vector<uint8_t> indices(grey.pixels.size());
        for (int y = 0; y < grey.height; ++y)
            for (int x = 0; x < grey.width; ++x) {
                const float threshold =
                    0.5f + (dither == Dither::ORDERED ? BayerOffset(x, y) * level : 0.0f);
                indices[static_cast<size_t>(y) * grey.width + x] = grey.At(x, y).r > threshold;
            }
        return indices;
    }
    std::vector<uint8_t> bits = Diffuse(grey, dither, level, [](Linear wanted) {
        const bool lit = wanted.r > 0.5f;
        const float v = lit ? 1.0f : 0.0f;
        return std::pair{static_cast<uint8_t>(lit), Linear{v, v, v}};
    });
    if (dither == Dither::FLOYD_STEINBERG && level >= 1) RefineMonochrome(canvas, bits);
    return bits;
}

LinearImage Shown(const std::vector<uint8_t>& indices, int width, int height,
                  const Palette& palette) {
    LinearImage image(width, height);
    for (size_t i = 0; i < indices.size(); ++i) image.pixels[i] = palette.shown[indices[i]];
    return image;
}

double MeanDeltaE(const LinearImage& reference, const LinearImage& result) {
    double total = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            total += std::sqrt(DistanceSquared(OklabFrom(Blurred(reference, x, y)),
                                               OklabFrom(Blurred(result, x, y))));
    return total / std::max<size_t>(reference.pixels.size(), 1);
}

}  // namespace convert
