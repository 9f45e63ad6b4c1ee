// Palette choice: libimagequant for free colours, a medoid search for the EGA's fixed 64.
#include "convert/palette.hpp"

#include <dlfcn.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "convert/eye.hpp"
#include "convert/lanes.hpp"
#include "convert/load.hpp"
#include "convert/parallel.hpp"

namespace convert {

namespace {

// libimagequant runs its loops on OpenMP threads, which by default spin for milliseconds after
// each loop waiting for the next. On a photograph they burnt eight times the CPU of the whole
// conversion and, on a busy machine, took it from the threads doing the work, while spreading
// the loops gained no time: the quantiser runs on the calling thread alone. The runtime reads
// its wait policy only from the environment, as it loads, so the thread count is what can be
// set; it is looked up where it is, so that nothing changes for a library built without OpenMP.
void QuantiseOnThisThreadAlone() {
    using SetThreads = void (*)(int);
    static const auto set_threads =
        reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set_threads) set_threads(1);
}

// libimagequant ignores this many low bits per component: the DAC drops them.
constexpr int DAC_DROPPED_BITS = 2;
constexpr double SRGB_GAMMA = 0.45455;

void SortDarkestFirst(std::vector<Srgb8>& colours) {
    std::stable_sort(colours.begin(), colours.end(), [](Srgb8 x, Srgb8 y) {
        return OklabFrom(LinearFrom(x)).l < OklabFrom(LinearFrom(y)).l;
    });
}

struct AttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// A histogram of the canvas's colours at 5 bits per component, weighted by pixel count, in
// the order of the bins' keys. rgba, where given, holds the canvas's pixels as bytes (red,
// green, blue and an alpha that is not read), which need not then be worked out again.
struct Bin {
    Linear mean;
    Oklab lab;
    double weight = 0;
};

std::vector<Bin> Histogram(const LinearImage& canvas, const std::vector<uint8_t>* rgba = nullptr) {
    struct Sum {
        Linear sum;
        uint32_t count = 0;
    };
    std::vector<Sum> sums(size_t{1} << 15);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const Linear& p = canvas.pixels[i];
        const Srgb8 c = rgba ? Srgb8{(*rgba)[i * 4], (*rgba)[i * 4 + 1], (*rgba)[i * 4 + 2]} : Srgb8From(p);
        Sum& s = sums[uint32_t{c.r} >> 3 << 10 | uint32_t{c.g} >> 3 << 5 | c.b >> 3];
        s.sum.r += p.r, s.sum.g += p.g, s.sum.b += p.b;
        s.count += 1;
    }
    std::vector<Bin> bins;
    for (const Sum& s : sums) {
        if (s.count == 0) continue;
        const float n = static_cast<float>(s.count);
        const Linear mean{s.sum.r / n, s.sum.g / n, s.sum.b / n};
        bins.push_back({mean, OklabFrom(mean), static_cast<double>(s.count)});
    }
    return bins;
}

std::vector<Srgb8> EgaCandidates() {
    std::vector<Srgb8> all;
    for (uint8_t r : EGA_LEVELS)
        for (uint8_t g : EGA_LEVELS)
            for (uint8_t b : EGA_LEVELS) all.push_back({r, g, b});
    return all;
}

// A grey is chosen first when at least this share of the picture is mixed from it.
constexpr double GREY_SHARE = 0.01;

// Indices of the candidates that are the EGA's greys (black, 0x55, 0xAA, white), darkest first.
std::array<size_t, 4> GreyCandidates(const std::vector<Srgb8>& candidates) {
    std::array<size_t, 4> greys{};
    for (size_t c = 0; c < candidates.size(); ++c)
        for (size_t k = 0; k < EGA_LEVELS.size(); ++k)
            if (candidates[c] == Srgb8{EGA_LEVELS[k], EGA_LEVELS[k], EGA_LEVELS[k]}) greys[k] = c;
    return greys;
}

// Adds to chosen the greys that grey bins lie between, those that most of the picture needs
// first, up to `most` colours; returns how many it chose.
size_t ChooseGreys(const std::vector<Bin>& bins, const std::vector<Srgb8>& candidates,
                   size_t most, std::vector<size_t>& chosen) {
    const std::array<size_t, 4> greys = GreyCandidates(candidates);
    std::array<float, 4> lightness;
    for (size_t k = 0; k < 4; ++k) lightness[k] = OklabFrom(LinearFrom(candidates[greys[k]])).l;
    std::array<double, 4> need{};
    double total = 0;
    for (const Bin& b : bins) {
        total += b.weight;
        if (!IsNeutral(b.lab)) continue;
        size_t k = 0;  // the bin lies between greys k and k + 1
        while (k < 2 && b.lab.l > lightness[k + 1]) ++k;
        constexpr float SAME = 0.005f;  // a bin this near to a grey is that grey alone
        if (std::abs(b.lab.l - lightness[k]) <= SAME) {
            need[k] += b.weight;
        } else if (std::abs(b.lab.l - lightness[k + 1]) <= SAME) {
            need[k + 1] += b.weight;
        } else {
            need[k] += b.weight;
            need[k + 1] += b.weight;
        }
    }
    std::array<size_t, 4> order = {0, 1, 2, 3};
    std::stable_sort(order.begin(), order.end(), [&need](size_t x, size_t y) { return need[x] > need[y]; });
    size_t added = 0;
    for (size_t k : order)
        if (chosen.size() < most && need[k] >= GREY_SHARE * total) chosen.push_back(greys[k]), ++added;
    return added;
}

// A part of the picture in a colour that no blend of the palette comes near (a ladybird on a
// leaf, a red sign in a grey street) is too small to win a colour by its count, and dithering
// mixes only what lies among the palette's colours: it would show as the nearest blend, its
// colour lost. A part counts when it lies this far (Oklab) from every blend and covers this
// share of the picture; its bins are those this near to its heaviest.
constexpr float UNMIXED_DISTANCE = 0.08f;
constexpr double UNMIXED_SHARE = 0.0015;
constexpr float UNMIXED_RADIUS = 0.15f;

// The Oklab distance from a colour to the nearest blend of the shown colours: their convex
// hull in linear light, where dithering mixes. Frank-Wolfe steps from the nearest colour;
// near enough for a threshold far above its error.
float DistanceToBlends(const Bin& bin, const std::vector<Linear>& shown) {
    auto dot = [](const Linear& x, const Linear& y) { return x.r * y.r + x.g * y.g + x.b * y.b; };
    auto minus = [](const Linear& x, const Linear& y) {
        return Linear{x.r - y.r, x.g - y.g, x.b - y.b};
    };
    const Linear& c = bin.mean;
    Linear x = shown[0];
    for (const Linear& v : shown)
        if (dot(minus(v, c), minus(v, c)) < dot(minus(x, c), minus(x, c))) x = v;
    constexpr int STEPS = 48;
    for (int step = 0; step < STEPS; ++step) {
        const Linear g = minus(x, c);
        const Linear* toward = &shown[0];
        for (const Linear& v : shown)
            if (dot(g, v) < dot(g, *toward)) toward = &v;
        const Linear d = minus(*toward, x);
        const float along = -dot(g, d), length = dot(d, d);
        if (along <= 1e-7f || length <= 0) break;
        const float t = std::min(1.0f, along / length);
        x = {x.r + t * d.r, x.g + t * d.g, x.b + t * d.b};
    }
    return std::sqrt(DistanceSquared(bin.lab, OklabFrom(x)));
}

// Gives each part of the picture that no blend of the palette shows a colour of its own, in
// place of an entry from `first_free` on: the one the rest of the picture misses least. At
// most a quarter of the entries go so, and none of a palette of fewer than 8: of 4 colours
// the one given away (a photo's white, its mid-tone) was missed more than the part had been.
// `stored` makes a palette entry from a wanted colour, `shown` gives what the display shows
// of an entry.
template <typename Stored, typename Shown>
void GiveUnmixedParts(const std::vector<Bin>& bins, std::vector<Srgb8>& palette, size_t first_free,
                      Stored stored, Shown shown) {
    double total = 0;
    for (const Bin& b : bins) total += b.weight;
    const size_t n = palette.size();
    constexpr size_t FEWEST = 8;
    if (n < FEWEST) return;
    std::vector<uint8_t> kept(n, 0);  // kept[i]: entry i is not given away
    std::fill_n(kept.begin(), std::min(first_free, n), 1);
    for (size_t given = 0; given < n / 4; ++given) {
        std::vector<Linear> lights;
        std::vector<Oklab> labs;
        for (Srgb8 c : palette)
            lights.push_back(shown(c)), labs.push_back(OklabFrom(lights.back()));
        // The unmixed bins, each with how far it lies from every blend.
        std::vector<size_t> unmixed;
        std::vector<float> away;
        for (size_t b = 0; b < bins.size(); ++b) {
            float nearest = std::numeric_limits<float>::max();
            for (const Oklab& l : labs)
                nearest = std::min(nearest, DistanceSquared(bins[b].lab, l));
            if (nearest <= UNMIXED_DISTANCE * UNMIXED_DISTANCE) continue;
            const float d = DistanceToBlends(bins[b], lights);
            if (d > UNMIXED_DISTANCE) unmixed.push_back(b), away.push_back(d);
        }
        // The part that loses the most: the unmixed bins around one of them, of at least the
        // share, by their weighted squared distances. Parts are looked for around the bins
        // that lose the most on their own.
        std::vector<size_t> seeds(unmixed.size());
        for (size_t u = 0; u < seeds.size(); ++u) seeds[u] = u;
        auto lost = [&](size_t u) { return bins[unmixed[u]].weight * away[u] * away[u]; };
        constexpr size_t MOST_SEEDS = 256;
        if (seeds.size() > MOST_SEEDS) {
            std::nth_element(seeds.begin(), seeds.begin() + MOST_SEEDS, seeds.end(),
                             [&](size_t x, size_t y) { return lost(x) > lost(y); });
            seeds.resize(MOST_SEEDS);
        }
        Linear sum;
        double weight = 0, worst_loss = 0;
        for (size_t seed_at : seeds) {
            const Oklab& seed = bins[unmixed[seed_at]].lab;
            Linear part_sum;
            double part_weight = 0, loss = 0;
            for (size_t u = 0; u < unmixed.size(); ++u) {
                const Bin& bin = bins[unmixed[u]];
                if (DistanceSquared(bin.lab, seed) > UNMIXED_RADIUS * UNMIXED_RADIUS) continue;
                const float w = static_cast<float>(bin.weight);
                part_sum.r += w * bin.mean.r, part_sum.g += w * bin.mean.g,
                    part_sum.b += w * bin.mean.b;
                part_weight += bin.weight;
                loss += bin.weight * away[u] * away[u];
            }
            if (part_weight >= UNMIXED_SHARE * total && loss > worst_loss)
                worst_loss = loss, sum = part_sum, weight = part_weight;
        }
        if (weight == 0) return;
        const float k = static_cast<float>(1 / weight);
        const Srgb8 part = stored(Linear{sum.r * k, sum.g * k, sum.b * k});
        if (std::find(palette.begin(), palette.end(), part) != palette.end()) return;
        const Oklab part_lab = OklabFrom(shown(part));
        // The entry whose loss, with the part's colour in the palette, costs the picture least:
        // each bin's squared distance to its nearest colour, weighted by its count.
        std::vector<double> cost(n, 0.0);
        for (const Bin& b : bins) {
            float nearest = DistanceSquared(b.lab, part_lab), second = nearest;
            size_t nearest_at = n;
            for (size_t j = 0; j < n; ++j) {
                const float d = DistanceSquared(b.lab, labs[j]);
                if (d < nearest)
                    second = nearest, nearest = d, nearest_at = j;
                else if (d < second)
                    second = d;
            }
            for (size_t i = 0; i < n; ++i)
                cost[i] += b.weight * (i == nearest_at ? second : nearest);
        }
        size_t out = n;
        for (size_t i = 0; i < n; ++i)
            if (!kept[i] && (out == n || cost[i] < cost[out])) out = i;
        if (out == n) return;
        palette[out] = part;
        kept[out] = 1;
    }
}

std::vector<Srgb8> ReadGimpPalette(const std::vector<uint8_t>& bytes,
                                   const std::filesystem::path& path) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!std::getline(in, line) || line.rfind("GIMP Palette", 0) != 0)
        throw Error(path.string() + ": not a GIMP palette (its first line is not 'GIMP Palette')");
    std::vector<Srgb8> colours;
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#' || line.rfind("Name:", 0) == 0 ||
            line.rfind("Columns:", 0) == 0 || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream fields(line);
        int r = -1, g = -1, b = -1;
        if (!(fields >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            throw Error(path.string() + ": line " + std::to_string(number) +
                        " is not three numbers 0 to 255");
        colours.push_back(
            {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
        if (colours.size() > 256) throw Error(path.string() + ": more than 256 colours");
    }
    if (colours.empty()) throw Error(path.string() + ": no colours");
    return colours;
}

// A GIF's colour table in its order: the global one, or else the first image's own; nothing when
// the file is not a GIF or has no table.
std::optional<std::vector<Srgb8>> GifColourTable(const std::vector<uint8_t>& bytes,
                                                 const std::filesystem::path& path) {
    constexpr size_t SCREEN_DESCRIPTOR_END = 13, IMAGE_DESCRIPTOR_SIZE = 10;
    constexpr uint8_t EXTENSION = 0x21, IMAGE = 0x2C, TABLE_FLAG = 0x80;
    if (bytes.size() < SCREEN_DESCRIPTOR_END ||
        std::string(bytes.begin(), bytes.begin() + 4) != "GIF8")
        return std::nullopt;
    auto table_at = [&](size_t at, uint8_t packed) {
        const size_t entries = size_t{2} << (packed & 7);
        if (at + entries * 3 > bytes.size())
            throw Error(path.string() + ": truncated colour table");
        std::vector<Srgb8> colours;
        for (size_t i = 0; i < entries; ++i)
            colours.push_back({bytes[at + i * 3], bytes[at + i * 3 + 1], bytes[at + i * 3 + 2]});
        return colours;
    };
    if (bytes[10] & TABLE_FLAG) return table_at(SCREEN_DESCRIPTOR_END, bytes[10]);
    size_t at = SCREEN_DESCRIPTOR_END;
    while (at < bytes.size() && bytes[at] == EXTENSION) {
        at += 2;  // the introducer and the label, then sub-blocks up to an empty one
        while (at < bytes.size() && bytes[at] != 0) at += static_cast<size_t>(bytes[at] + 1);
        ++at;
    }
    if (at + IMAGE_DESCRIPTOR_SIZE > bytes.size() || bytes[at] != IMAGE) return std::nullopt;
    const uint8_t packed = bytes[at + IMAGE_DESCRIPTOR_SIZE - 1];
    if (!(packed & TABLE_FLAG)) return std::nullopt;
    return table_at(at + IMAGE_DESCRIPTOR_SIZE, packed);
}

}  // namespace

uint8_t EgaShown(uint8_t component) {
    if (component > 0xBB) return EGA_LEVELS[3];
    if (component > 0x77) return EGA_LEVELS[2];
    if (component > 0x33) return EGA_LEVELS[1];
    return EGA_LEVELS[0];
}

Palette MakePalette(std::vector<Srgb8> stored, PaletteKind kind) {
    Palette palette;
    palette.stored = std::move(stored);
    palette.kind = kind;
    for (size_t i = 0; i < palette.stored.size(); ++i) {
        const Srgb8 c = palette.stored[i];
        Srgb8 shown;
        switch (kind) {
            case PaletteKind::MONOCHROME:
                shown = i == 0 ? Srgb8{0, 0, 0} : Srgb8{255, 255, 255};
                break;
            case PaletteKind::EGA_64:
                shown = {EgaShown(c.r), EgaShown(c.g), EgaShown(c.b)};
                break;
            case PaletteKind::FREE:
                shown = DacShownFor(c);
                break;
        }
        palette.shown.push_back(LinearFrom(shown));
        palette.lab.push_back(OklabFrom(palette.shown.back()));
    }
    return palette;
}

std::vector<Srgb8> QuantiseFree(const LinearImage& canvas, int colours) {
    std::vector<uint8_t> rgba(canvas.pixels.size() * 4);
    ForEachRow(canvas.height, [&](int y) {
        for (size_t i = PixelIndex(0, y, canvas.width); i < PixelIndex(0, y + 1, canvas.width); ++i) {
            const Srgb8 c = Srgb8From(canvas.pixels[i]);
            rgba[i * 4 + 0] = c.r, rgba[i * 4 + 1] = c.g, rgba[i * 4 + 2] = c.b, rgba[i * 4 + 3] = 255;
        }
    });
    // A palette of 16 colours or fewer is fitted to the picture's dithering afterwards
    // (FittedToDithering) or moved onto the EGA's colours; for it libimagequant's quicker
    // search loses nothing measurable, and it was half of make's time on a photograph.
    const bool refitted = colours <= REFITTED_COLOURS;
    // The histogram for the parts no blend shows is taken beside libimagequant's search, which
    // runs on this thread alone.
    std::future<std::vector<Bin>> bins =
        Beside([&canvas, &rgba, refitted] { return refitted ? Histogram(canvas, &rgba) : std::vector<Bin>{}; });
    QuantiseOnThisThreadAlone();
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) throw Error("out of memory");
    liq_set_max_colors(attr.get(), colours);
    liq_set_min_posterization(attr.get(), DAC_DROPPED_BITS);
    liq_set_speed(attr.get(), refitted ? 6 : 3);
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), canvas.width, canvas.height, SRGB_GAMMA));
    if (!image) throw Error("cannot reduce the colours: the image is too large");
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        throw Error("cannot reduce the colours");
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    // The palette is the search's own, not remapped: libimagequant's remapping with dithering
    // moves it to suit libimagequant's dithering, and it then came out farther from the source
    // under ours on most test pictures; without dithering it moves nothing.
    const liq_palette* found = liq_get_palette(result.get());
    std::vector<Srgb8> palette;
    for (unsigned i = 0; i < found->count; ++i) {
        const liq_color c = found->entries[i];
        const Srgb8 posterised = DacColour({c.r, c.g, c.b});
        if (std::find(palette.begin(), palette.end(), posterised) == palette.end())
            palette.push_back(posterised);
    }
    if (refitted)
        GiveUnmixedParts(
            bins.get(), palette, 0,
            [](Linear wanted) { return DacColour(Srgb8From(wanted)); },
            [](Srgb8 c) { return LinearFrom(DacShownFor(c)); });
    SortDarkestFirst(palette);
    return palette;
}

std::vector<Srgb8> FittedToDithering(const LinearImage& wanted, const std::vector<uint8_t>& indices,
                                     const std::vector<Srgb8>& palette) {
    // Least squares in linear light: the blurred picture is, at each pixel, a weighted sum of
    // palette colours with weights from the indices around it, so the colours that bring it
    // closest to the blurred source solve one small system of normal equations per component.
    const size_t n = palette.size();
    const int width = wanted.width, height = wanted.height;
    const EyeAxis across(width), down(height);
    // Summed band by band, then the bands in order: the same palette on any number of threads.
    struct Sums {
        std::vector<double> normal, right;
    };
    std::vector<Sums> bands(static_cast<size_t>(BandCount(height)));
    const size_t span = (n + LANES - 1) / LANES * LANES;
    ForEachBand(height, [&](int band, int first, int end) {
        std::vector<double> normal(n * n, 0.0), right(n * 3, 0.0);
        // The blur is separable: each colour's share of the rows the band's windows reach,
        // along the rows first (a line of `span` figures a pixel, the colours and a few zeros
        // to fill the last lanes), then down the columns for each pixel.
        const int top = std::max(first - EYE_RADIUS, 0),
                  bottom = std::min(end + EYE_RADIUS, height);
        std::vector<float> along(
            static_cast<size_t>(bottom - top) * static_cast<size_t>(width) * span, 0.0f);
        auto along_at = [&](int x, int y) {
            return &along[(static_cast<size_t>(y - top) * static_cast<size_t>(width) +
                           static_cast<size_t>(x)) *
                          span];
        };
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x) {
                float* out = along_at(x, y);
                const float* wx = across.Row(x);
                for (int k = 0; k < EYE_TAPS; ++k)
                    if (wx[k] != 0) out[indices[PixelIndex(x - EYE_RADIUS + k, y, width)]] += wx[k];
            }
        // A row's sums in floats, added to the band's in doubles.
        std::vector<float> share(span), row_normal(n * span), row_right(n * 3);
        std::vector<uint8_t> present(n);
        for (int y = first; y < end; ++y) {
            std::fill(row_normal.begin(), row_normal.end(), 0.0f);
            std::fill(row_right.begin(), row_right.end(), 0.0f);
            const float* wy = down.Row(y);
            for (int x = 0; x < width; ++x) {
                std::fill(share.begin(), share.end(), 0.0f);
                for (int k = 0; k < EYE_TAPS; ++k) {
                    if (wy[k] == 0) continue;
                    const float* row = along_at(x, y - EYE_RADIUS + k);
                    for (size_t i = 0; i < span; i += LANES)
                        Store(&share[i], Load(&share[i]) + Load(row + i) * wy[k]);
                }
                size_t count = 0;
                for (size_t i = 0; i < n; ++i) {
                    present[count] = static_cast<uint8_t>(i);
                    count += share[i] != 0;
                }
                const Linear& c = wanted.At(x, y);
                for (size_t k = 0; k < count; ++k) {
                    const size_t i = present[k];
                    float* line = &row_normal[i * span];
                    for (size_t j = 0; j < span; j += LANES)
                        Store(line + j, Load(line + j) + Load(&share[j]) * share[i]);
                    row_right[i * 3 + 0] += share[i] * c.r;
                    row_right[i * 3 + 1] += share[i] * c.g;
                    row_right[i * 3 + 2] += share[i] * c.b;
                }
            }
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j) normal[i * n + j] += row_normal[i * span + j];
            for (size_t i = 0; i < right.size(); ++i) right[i] += row_right[i];
        }
        bands[static_cast<size_t>(band)] = {std::move(normal), std::move(right)};
    });
    std::vector<double> normal(n * n, 0.0), right(n * 3, 0.0);
    for (const Sums& b : bands) {
        for (size_t i = 0; i < normal.size(); ++i) normal[i] += b.normal[i];
        for (size_t i = 0; i < right.size(); ++i) right[i] += b.right[i];
    }
    // A pull towards each old colour, as much as one pixel's: an entry no pixel uses stays,
    // and the system stays solvable.
    constexpr double RIDGE = 1.0;
    for (size_t i = 0; i < n; ++i) {
        const Linear old = LinearFrom(DacShownFor(palette[i]));
        normal[i * n + i] += RIDGE;
        right[i * 3 + 0] += RIDGE * old.r, right[i * 3 + 1] += RIDGE * old.g,
            right[i * 3 + 2] += RIDGE * old.b;
    }
    // Gaussian elimination without pivoting: the ridge keeps the system positive definite.
    for (size_t c = 0; c < n; ++c) {
        for (size_t r = c + 1; r < n; ++r) {
            const double f = normal[r * n + c] / normal[c * n + c];
            for (size_t k = c; k < n; ++k) normal[r * n + k] -= f * normal[c * n + k];
            for (size_t k = 0; k < 3; ++k) right[r * 3 + k] -= f * right[c * 3 + k];
        }
    }
    std::vector<double> solved(n * 3);
    for (size_t c = n; c-- > 0;) {
        for (size_t k = 0; k < 3; ++k) {
            double v = right[c * 3 + k];
            for (size_t j = c + 1; j < n; ++j) v -= normal[c * n + j] * solved[j * 3 + k];
            solved[c * 3 + k] = v / normal[c * n + c];
        }
    }
    std::vector<Srgb8> fitted;
    for (size_t i = 0; i < n; ++i) {
        const Srgb8 b =
            Srgb8From({static_cast<float>(solved[i * 3]), static_cast<float>(solved[i * 3 + 1]),
                       static_cast<float>(solved[i * 3 + 2])});
        fitted.push_back(DacColour(b));
    }
    return fitted;
}

// A part of the picture in one of the EGA's own colours (a terminal's ink, a logo's fill) is
// that colour exactly, and counts when it covers at least this share of the picture.
constexpr float EXACT_DISTANCE = 0.01f;
constexpr double EXACT_SHARE = 0.002;

// Adds to chosen the candidates that parts of the picture show exactly, when all of them fit
// in `most` colours; returns how many it chose. Medoids alone spend the colours on the many
// blends at the edges of small saturated parts, and the parts' own colours are lost; a picture
// with more exact colours than fit is no picture of a few inks, and gets medoids only.
size_t ChooseExactColours(const std::vector<Bin>& bins, const std::vector<float>& distance,
                          size_t n, size_t most, std::vector<size_t>& chosen) {
    std::vector<double> exact(n, 0.0);
    double total = 0;
    for (size_t b = 0; b < bins.size(); ++b) {
        total += bins[b].weight;
        for (size_t c = 0; c < n; ++c)
            if (distance[b * n + c] <= EXACT_DISTANCE * EXACT_DISTANCE) exact[c] += bins[b].weight;
    }
    std::vector<size_t> found;
    for (size_t c = 0; c < n; ++c)
        if (exact[c] >= EXACT_SHARE * total &&
            std::find(chosen.begin(), chosen.end(), c) == chosen.end())
            found.push_back(c);
    if (chosen.size() + found.size() > most) return 0;
    std::sort(found.begin(), found.end(), [&exact](size_t x, size_t y) { return exact[x] > exact[y]; });
    chosen.insert(chosen.end(), found.begin(), found.end());
    return found.size();
}

std::vector<Srgb8> ChooseEgaColours(const LinearImage& canvas, int colours) {
    const std::vector<Srgb8> candidates = EgaCandidates();
    const std::vector<Bin> bins = Histogram(canvas);
    std::vector<Oklab> candidate_lab;
    for (Srgb8 c : candidates) candidate_lab.push_back(OklabFrom(LinearFrom(c)));
    // distance[b * 64 + c]: squared Oklab distance from bin b to candidate c.
    const size_t n = candidates.size();
    std::vector<float> distance(bins.size() * n);
    for (size_t b = 0; b < bins.size(); ++b)
        for (size_t c = 0; c < n; ++c)
            distance[b * n + c] = DistanceSquared(bins[b].lab, candidate_lab[c]);

    // Build greedily, then swap a chosen colour for an unchosen one while that lowers the
    // cost: the weighted squared distance from each bin to its nearest chosen colour. Each
    // bin's nearest and second-nearest chosen colours make a swap's cost one pass over the bins.
    constexpr float FAR = std::numeric_limits<float>::max();
    std::vector<size_t> chosen;
    std::vector<float> nearest(bins.size(), FAR), second(bins.size(), FAR);
    std::vector<size_t> nearest_at(bins.size(), 0);
    std::vector<uint8_t> taken(n, 0);  // taken[c]: c is in chosen
    auto is_chosen = [&taken](size_t c) { return taken[c] != 0; };
    auto refresh = [&] {
        for (size_t b = 0; b < bins.size(); ++b) {
            nearest[b] = second[b] = FAR;
            for (size_t i = 0; i < chosen.size(); ++i) {
                const float d = distance[b * n + chosen[i]];
                if (d < nearest[b])
                    second[b] = nearest[b], nearest[b] = d, nearest_at[b] = i;
                else if (d < second[b])
                    second[b] = d;
            }
        }
    };
    const size_t wanted = std::min(static_cast<size_t>(colours), n);
    // Grey parts of the picture are mixed from the EGA's greys on either side of their
    // lightness: those are chosen first and kept. Medoids alone pick the colours nearest to
    // the greys, often tinted ones, and dithering then mixes pink and teal into them.
    size_t kept = ChooseGreys(bins, candidates, wanted, chosen);
    kept += ChooseExactColours(bins, distance, n, wanted, chosen);
    for (size_t c : chosen) taken[c] = 1;
    // by_candidate[c * bins + b]: the same distances, each candidate's in a row.
    const size_t bin_count = bins.size();
    std::vector<float> by_candidate(distance.size());
    std::vector<double> weight(bin_count);
    for (size_t b = 0; b < bin_count; ++b) {
        weight[b] = bins[b].weight;
        for (size_t c = 0; c < n; ++c) by_candidate[c * bin_count + b] = distance[b * n + c];
    }
    refresh();
    while (chosen.size() < wanted) {
        size_t best = n;
        double best_cost = std::numeric_limits<double>::max();
        for (size_t c = 0; c < n; ++c) {
            if (is_chosen(c)) continue;
            const float* to = by_candidate.data() + c * bin_count;
            double total = 0;
            for (size_t b = 0; b < bin_count; ++b)
                total += std::min(nearest[b], to[b]) * weight[b];
            if (total < best_cost) best_cost = total, best = c;
        }
        chosen.push_back(best);
        taken[best] = 1;
        refresh();
    }
    // remaining[b]: bin b's distance to its nearest chosen colour other than chosen[i].
    std::vector<float> remaining(bin_count);
    auto without = [&](size_t i) {
        for (size_t b = 0; b < bin_count; ++b)
            remaining[b] = nearest_at[b] == i ? second[b] : nearest[b];
    };
    auto swapped_cost = [&](size_t c) {
        const float* to = by_candidate.data() + c * bin_count;
        double total = 0;
        for (size_t b = 0; b < bin_count; ++b) total += std::min(remaining[b], to[b]) * weight[b];
        return total;
    };
    double current = 0;
    for (size_t b = 0; b < bins.size(); ++b) current += nearest[b] * bins[b].weight;
    constexpr int MAX_SWEEPS = 8;
    for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
        bool improved = false;
        for (size_t i = kept; i < chosen.size(); ++i) {
            without(i);
            for (size_t c = 0; c < n; ++c) {
                if (is_chosen(c)) continue;
                const double total = swapped_cost(c);
                if (total < current * (1 - 1e-9)) {
                    taken[chosen[i]] = 0, taken[c] = 1;
                    chosen[i] = c, current = total, improved = true;
                    refresh();
                    without(i);
                }
            }
        }
        if (!improved) break;
    }
    std::vector<Srgb8> palette;
    for (size_t c : chosen) palette.push_back(candidates[c]);
    GiveUnmixedParts(
        bins, palette, kept,
        [&](Linear part) {
            const Oklab lab = OklabFrom(part);
            size_t closest = 0;
            for (size_t c = 1; c < n; ++c)
                if (DistanceSquared(lab, candidate_lab[c]) <
                    DistanceSquared(lab, candidate_lab[closest]))
                    closest = c;
            return candidates[closest];
        },
        [](Srgb8 c) { return LinearFrom(c); });
    SortDarkestFirst(palette);
    return palette;
}

std::vector<Srgb8> EgaColoursFromFree(const LinearImage& canvas, int colours) {
    auto nearest_level = [](uint8_t v) {
        return EGA_LEVELS[static_cast<size_t>((v + EGA_LEVELS[1] / 2) / EGA_LEVELS[1])];
    };
    std::vector<Srgb8> moved;
    for (Srgb8 c : QuantiseFree(canvas, colours)) {
        const Srgb8 ega{nearest_level(c.r), nearest_level(c.g), nearest_level(c.b)};
        if (std::find(moved.begin(), moved.end(), ega) == moved.end()) moved.push_back(ega);
    }
    SortDarkestFirst(moved);
    return moved;
}

std::vector<Srgb8> ReadPaletteFile(const std::filesystem::path& path) {
    return ReadPalette(ReadBoundedFile(path), path);
}

std::vector<Srgb8> ReadPalette(const std::vector<uint8_t>& bytes,
                               const std::filesystem::path& path) {
    if (path.extension() == ".gpl" || path.extension() == ".GPL")
        return ReadGimpPalette(bytes, path);
    const SourceImage image = DecodeImage(bytes, path.string());
    std::vector<Srgb8> colours;
    if (const auto table = GifColourTable(bytes, path)) {
        // The table up to the last entry the first frame shows: tables come in powers of two.
        size_t entries = 0;
        for (size_t i = 0; i < image.Pixels(); ++i) {
            const Srgb8 c{image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2]};
            const auto at = std::find(table->begin(), table->end(), c);
            if (at != table->end())
                entries = std::max(entries, static_cast<size_t>(at - table->begin()) + 1);
        }
        return {table->begin(), table->begin() + static_cast<std::ptrdiff_t>(entries)};
    }
    if (image.indexed) {
        const IndexedPicture& indexed = *image.indexed;
        int entries = 0;
        for (uint8_t i : indexed.indices) entries = std::max(entries, i + 1);
        for (size_t i = 0; i < static_cast<size_t>(entries); ++i)
            colours.push_back(
                {indexed.palette[i * 3], indexed.palette[i * 3 + 1], indexed.palette[i * 3 + 2]});
        return colours;
    }
    for (size_t i = 0; i < image.Pixels(); ++i) {
        const Srgb8 c{image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2]};
        if (std::find(colours.begin(), colours.end(), c) != colours.end()) continue;
        if (colours.size() == 256)
            throw Error(path.string() + ": more than 256 colours, so not a palette");
        colours.push_back(c);
    }
    return colours;
}

}  // namespace convert
