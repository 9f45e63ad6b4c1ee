// Dithering kernels, and the refinement of a dithered picture towards its source as the eye
// blends it.
#include "convert/dither.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "convert/eye.hpp"
#include "convert/lanes.hpp"
#include "convert/parallel.hpp"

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
float BayerOffset(int x, int y) { return (static_cast<float>(BAYER[y & 7][x & 7]) + 0.5f) / 64.0f - 0.5f; }

inline Linear Clamped(Linear c) {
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
// A free palette of as many colours is diffused in this many strips side by side: its
// pictures are refined after, and two diffusions, one after the other, were a fifth of their
// time. Eight strips are two sets of four lanes, which two processors diffuse at once. The
// EGA's colours lie far apart, and there the strips' edges cost a few per cent of the figure.
constexpr int DIFFUSED_STRIPS = 8;

// The ordered pattern's strength, in steps of the palette's spacing.
constexpr float ORDERED_SPREAD = 0.5f;

// How far outside the gamut an accumulated value may stay, in linear light, with a palette.
// Black and white need no bound (no value strays further than a dot's error), and would lose
// the negative error of the dots of dark tones to one: those would come out lighter.
constexpr float PALETTE_ERROR_MARGIN = 0.05f;
constexpr float MONOCHROME_ERROR_MARGIN = 1.0f;

Linear Held(Linear c, float margin) {
    auto hold = [margin](float v) { return std::clamp(v, -margin, 1 + margin); };
    return {hold(c.r), hold(c.g), hold(c.b)};
}

// The nearest palette colour in Oklab, the lowest index among equals. The colours are sorted
// by lightness and the search walks out from the wanted lightness on both sides, each side
// ending where the difference of lightness alone is more than the best distance found: with
// 256 colours that looks at a tenth of them, and the search was most of a conversion's time.
class NearestColour {
public:
    explicit NearestColour(const Palette& palette) {
        std::vector<size_t> order(palette.lab.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&palette](size_t x, size_t y) {
            return palette.lab[x].l < palette.lab[y].l;
        });
        for (size_t i : order) {
            lab_.push_back(palette.lab[i]);
            index_.push_back(static_cast<uint8_t>(i));
        }
        // first_[k]: the first colour at least as light as k / STARTS.
        for (size_t k = 0, at = 0; k <= STARTS; ++k) {
            while (at < lab_.size() && lab_[at].l < static_cast<float>(k) / STARTS) ++at;
            first_[k] = at;
        }
        // A few colours are all measured, four at a time in palette order, without a branch
        // for each: the walk's branches cost more than it saves there. Lanes past the last
        // colour lie infinitely far.
        if (palette.lab.size() <= FEW) {
            constexpr float FAR = std::numeric_limits<float>::infinity();
            few_ = (palette.lab.size() + LANES - 1) / LANES;
            for (size_t i = 0; i < few_ * LANES; ++i) {
                const Oklab c = i < palette.lab.size() ? palette.lab[i] : Oklab{FAR, FAR, FAR};
                few_l_[i / LANES][i % LANES] = c.l;
                few_a_[i / LANES][i % LANES] = c.a;
                few_b_[i / LANES][i % LANES] = c.b;
            }
        }
    }

    uint8_t operator()(Linear colour) const {
        const Oklab lab = QuickOklabFrom(colour);
        if (few_) {
            float best = std::numeric_limits<float>::max();
            uint8_t index = 0;
            for (size_t set = 0; set < few_; ++set) {
                // DistanceSquared, lane by lane.
                const Lanes dl = lab.l - few_l_[set], da = lab.a - few_a_[set],
                            db = lab.b - few_b_[set];
                const Lanes d = dl * dl + da * da + db * db;
                for (size_t lane = 0; lane < LANES; ++lane) {
                    const bool nearer = d[lane] < best;
                    best = nearer ? d[lane] : best;
                    index = nearer ? static_cast<uint8_t>(set * LANES + lane) : index;
                }
            }
            return index;
        }
        const size_t n = lab_.size();
        // The first colour at least as light as the wanted one.
        const float bucket = std::clamp(lab.l * STARTS, 0.0f, static_cast<float>(STARTS));
        size_t up = first_[static_cast<size_t>(bucket)];
        while (up > 0 && lab_[up - 1].l >= lab.l) --up;
        while (up < n && lab_[up].l < lab.l) ++up;
        float best = std::numeric_limits<float>::max();
        uint8_t index = 0;
        auto consider = [&](size_t at) {
            const float d = DistanceSquared(lab, lab_[at]);
            if (d < best || (d == best && index_[at] < index)) best = d, index = index_[at];
        };
        for (size_t at = up; at < n; ++at) {
            const float dl = lab_[at].l - lab.l;
            if (dl * dl > best) break;
            consider(at);
        }
        for (size_t at = up; at-- > 0;) {
            const float dl = lab.l - lab_[at].l;
            if (dl * dl > best) break;
            consider(at);
        }
        return index;
    }

    // Whether the colours are few enough for the search four at a time below.
    bool Few() const { return few_ > 0; }
    // For a few colours: the nearest to each of four colours at once, a colour a lane, as
    // operator() finds it for each on its own.
    LaneBits operator()(Lanes r, Lanes g, Lanes b) const {
        const OklabLanes lab = QuickOklabFrom(r, g, b);
        Lanes best = Lanes{} + std::numeric_limits<float>::max();
        LaneBits index{};
        for (uint32_t i = 0; i < lab_.size(); ++i) {
            const size_t set = i / LANES, lane = i % LANES;
            const Lanes dl = lab.l - few_l_[set][lane], da = lab.a - few_a_[set][lane],
                        db = lab.b - few_b_[set][lane];
            const Lanes d = dl * dl + da * da + db * db;
            const LaneBits nearer = d < best;
            best = Select(nearer, d, best);
            index = Select(nearer, LaneBits{} + i, index);
        }
        return index;
    }

private:
    static constexpr size_t STARTS = 256;
    static constexpr size_t FEW = 16;
    size_t few_ = 0;  // sets of lanes, when the palette has FEW colours or fewer
    std::array<Lanes, FEW / LANES> few_l_{}, few_a_{}, few_b_{};
    std::vector<Oklab> lab_;      // the palette's colours, darkest first
    std::vector<uint8_t> index_;  // each one's index in the palette
    std::array<size_t, STARTS + 1> first_{};
};

// The nearest palette colour by the eye's metric at the wanted colour: distances in linear
// light, as the error is carried, weighed as Oklab weighs them there. Matching in Oklab itself
// lights a dark grey's lighter neighbour already at a fifth of the way to it, and diffusion
// then overshoots the tone of the shadows.
// The palette's colours are held four to a set of lanes, each component in its own, and
// measured four at a time.
class NearestSeen {
public:
    explicit NearestSeen(const Palette& palette) : count_(palette.shown.size()) {
        const size_t sets = (count_ + LANES - 1) / LANES;
        r_.resize(sets), g_.resize(sets), b_.resize(sets);
        colour_.resize(sets), grey_.resize(sets);
        constexpr float FAR = std::numeric_limits<float>::infinity();
        for (size_t set = 0; set < sets; ++set)
            for (size_t lane = 0; lane < LANES; ++lane) {
                const size_t i = set * LANES + lane;
                const bool there = i < count_;
                const Linear c = there ? palette.shown[i] : Linear{};
                r_[set][lane] = c.r, g_[set][lane] = c.g, b_[set][lane] = c.b;
                // Added to a distance: FAR keeps the colour from being chosen.
                colour_[set][lane] = there ? 0.0f : FAR;
                grey_[set][lane] = there && IsNeutral(palette.lab[i]) ? 0.0f : FAR;
            }
    }

    uint8_t operator()(Linear colour, bool grey) const {
        const Metric m = MetricAt(colour);
        float best = std::numeric_limits<float>::max();
        uint8_t index = 0;
        const std::vector<Lanes>& barred = grey ? grey_ : colour_;
        for (size_t set = 0; set < r_.size(); ++set) {
            const Lanes dr = r_[set] - colour.r, dg = g_[set] - colour.g, db = b_[set] - colour.b;
            // Metric::Of, lane by lane.
            const Lanes d = m.rr * dr * dr + m.gg * dg * dg + m.bb * db * db +
                            2 * (m.rg * dr * dg + m.rb * dr * db + m.gb * dg * db) + barred[set];
            for (size_t lane = 0; lane < LANES; ++lane)
                if (d[lane] < best)
                    best = d[lane], index = static_cast<uint8_t>(set * LANES + lane);
        }
        return index;
    }

private:
    size_t count_;
    std::vector<Lanes> r_, g_, b_, colour_, grey_;
};

// The pixels whose source is grey, when the palette has a grey at least as dark and one at
// least as light as each of them; empty when none is.
constexpr float NEAR_BLACK = 0.3f, DARK_CHROMA = 0.06f;  // Oklab lightness and chroma
std::vector<uint8_t> GreyPixels(const LinearImage& canvas, const Palette& palette) {
    float darkest = 2, lightest = -1;
    for (const Oklab& c : palette.lab)
        if (IsNeutral(c)) darkest = std::min(darkest, c.l), lightest = std::max(lightest, c.l);
    std::vector<uint8_t> grey(canvas.pixels.size(), 0);
    bool any = false;
    auto mark = [&](size_t i, const Oklab& c) {
        // Near black, where the EGA's nearest colours are strong ones (dark red, dark green),
        // a faint tint counts as grey too: dotted with those it would show as colour noise.
        const bool dark = c.l < NEAR_BLACK && c.a * c.a + c.b * c.b <= DARK_CHROMA * DARK_CHROMA;
        grey[i] = (IsNeutral(c) || dark) && c.l >= darkest - 0.01f && c.l <= lightest + 0.01f;
        any = any || grey[i];
    };
    // Four pixels converted at a time, each through the same steps as on its own.
    const Linear* p = canvas.pixels.data();
    size_t i = 0;
    for (; i + LANES <= grey.size(); i += LANES) {
        const OklabLanes four = QuickOklabFrom(p + i);
        for (size_t l = 0; l < LANES; ++l) mark(i + l, {four.l[l], four.a[l], four.b[l]});
    }
    for (; i < grey.size(); ++i) mark(i, QuickOklabFrom(p[i]));
    if (!any) grey.clear();
    return grey;
}

// Error diffusion over a working copy, serpentine: even rows left to right, odd rows back.
// choose(colour, grey) gives the index and the colour it shows, a grey one when grey is set.
// Where grey_at is set for a pixel (when it is not empty), the colour there is taken as its
// grey: a grey part of the source then carries no colour on from its neighbours.
// With `strips` above 1 the rows are cut into that many strips of an even number of rows,
// diffused side by side, each on a copy of its rows: a strip first diffuses, and throws away,
// the WARM_ROWS above it, so that its first row meets the error that rows above would have
// passed on, and the rows below it that its last rows pass error to, so that those pass it on
// as any row does (pushed along the row instead, as on the picture's last row, the error drew
// lines of dots along each seam). The result is the same on any number of threads.
constexpr int WARM_ROWS = 16;
static_assert(WARM_ROWS % 2 == 0, "a strip's rows start on an even row, left to right");

// The rows a strip diffuses, from `from` to `to`, and those it gives indices for, from `first`
// to `end`. It diffuses `below` rows past its end, where the picture goes on.
struct Strip {
    int from, first, end, to;
};
std::vector<Strip> StripsOf(int height, int strips, int below) {
    const int strip_rows = std::max(2, (height / std::max(strips, 1) + 1) / 2 * 2);
    std::vector<Strip> all;
    for (int first = 0; first < height; first += strip_rows) {
        const int end = first + strip_rows >= height ? height : first + strip_rows;
        all.push_back({std::max(0, first - WARM_ROWS), first, end, std::min(end + below, height)});
    }
    return all;
}

// The shares of an error diffusion, and how far they reach across and down.
struct Spread {
    explicit Spread(Dither dither)
        : shares(dither == Dither::ATKINSON ? std::span<const Share>(ATKINSON_SHARES)
                                            : std::span<const Share>(FLOYD_STEINBERG_SHARES)) {
        for (const Share& s : shares) {
            total_weight += s.weight;
            reach_x = std::max(reach_x, std::abs(s.dx)), reach_y = std::max(reach_y, s.dy);
        }
    }
    // Whether every share of a pixel in column x lands within the row's width.
    bool Across(int x, int width) const { return x >= reach_x && x < width - reach_x; }
    // add(nx, ny, weight) for each neighbour of pixel (x, y) that takes a share of its error,
    // in rows before `end`. Away from the edges every share lands in the picture. Where shares
    // would fall off the sides or below `end`, they go to the neighbours that remain, so that
    // the error stays in the picture: dropped, it darkens sparse dots along each edge and takes
    // the dots of the darkest tones altogether.
    template <typename Add>
    void Pass(int x, int y, int width, int end, bool backwards, Add add) const {
        if (Across(x, width) && y + reach_y < end) {
            for (const Share& s : shares) add(x + (backwards ? -s.dx : s.dx), y + s.dy, s.weight);
            return;
        }
        float kept = 0;
        for (const Share& s : shares) {
            const int nx = x + (backwards ? -s.dx : s.dx), ny = y + s.dy;
            if (nx >= 0 && nx < width && ny < end) kept += s.weight;
        }
        if (kept <= 0) return;
        const float scale = total_weight / kept;
        for (const Share& s : shares) {
            const int nx = x + (backwards ? -s.dx : s.dx), ny = y + s.dy;
            if (nx >= 0 && nx < width && ny < end) add(nx, ny, s.weight * scale);
        }
    }
    std::span<const Share> shares;
    float total_weight = 0;
    int reach_x = 0, reach_y = 0;
};

template <typename Choose>
std::vector<uint8_t> Diffuse(const LinearImage& canvas, Dither dither, float level, float margin,
                             const std::vector<uint8_t>& grey_at, Choose choose, int strips = 1) {
    std::vector<uint8_t> indices(canvas.pixels.size());
    const Spread spread(dither);
    const int width = canvas.width;
    const std::vector<Strip> all = StripsOf(canvas.height, strips, spread.reach_y);
    ForEachIndex(static_cast<int>(all.size()), [&](int strip) {
        const Strip& bounds = all[static_cast<size_t>(strip)];
        const int from = bounds.from, first = bounds.first, end = bounds.end, to = bounds.to;
        LinearImage work(width, to - from);
        std::copy(canvas.pixels.begin() + static_cast<std::ptrdiff_t>(PixelIndex(0, from, width)),
                  canvas.pixels.begin() + static_cast<std::ptrdiff_t>(PixelIndex(0, to, width)),
                  work.pixels.begin());
        for (int y = from; y < to; ++y) {
            const bool backwards = y % 2;
            for (int i = 0; i < width; ++i) {
                const int x = backwards ? width - 1 - i : i;
                // The colour is matched within the gamut, but the error is taken from the
                // value before clamping, so that negative errors are not lost: dropping them
                // would carry a bias that grows across flat dark areas. The margin bounds how
                // far it can build.
                Linear held = Held(work.At(x, y - from), margin);
                const bool grey = !grey_at.empty() && grey_at[PixelIndex(x, y, width)];
                if (grey) {
                    const float l = Luminance(held);
                    held = {l, l, l};
                }
                const auto [index, shown] = choose(Clamped(held), grey);
                if (y >= first && y < end) indices[PixelIndex(x, y, width)] = index;
                const Linear error{(held.r - shown.r) * level, (held.g - shown.g) * level,
                                   (held.b - shown.b) * level};
                auto add = [&work, &error, from](int nx, int ny, float w) {
                    Linear& n = work.At(nx, ny - from);
                    n.r += error.r * w, n.g += error.g * w, n.b += error.b * w;
                };
                spread.Pass(x, y, width, to, backwards, add);
            }
        }
    });
    return indices;
}

// Diffuse's strips for a few colours without greys, four at a time in the lanes of one
// vector, a strip a lane: each lane goes through the same steps as Diffuse takes for its
// strip, and the indices are Diffuse's own. A strip's colour search waits on the error that
// the pixel before passed on; four strips side by side fill that wait. A strip's rows go
// through a ring of the few rows that its shares reach.
std::vector<uint8_t> DiffuseInLanes(const LinearImage& canvas, Dither dither, float level, float margin,
                                    const NearestColour& nearest, const std::vector<Linear>& shown,
                                    int strips) {
    std::vector<uint8_t> indices(canvas.pixels.size());
    const Spread spread(dither);
    const int width = canvas.width;
    const std::vector<Strip> all = StripsOf(canvas.height, strips, spread.reach_y);
    const int groups = (static_cast<int>(all.size()) + LANES - 1) / LANES;
    ForEachIndex(canvas.pixels.empty() ? 0 : groups, [&](int group) {
        const std::span<const Strip> lanes =
            std::span(all).subspan(static_cast<size_t>(group) * LANES)
                .first(std::min<size_t>(LANES, all.size() - static_cast<size_t>(group) * LANES));
        int rows = 0;
        for (const Strip& s : lanes) rows = std::max(rows, s.to - s.from);
        // The working values at one pixel, a strip's in each lane.
        struct Values {
            Lanes r, g, b;
        };
        const int ring_rows = spread.reach_y + 1;
        std::vector<Values> ring(static_cast<size_t>(ring_rows) * static_cast<size_t>(width));
        auto ring_row = [&](int k) { return &ring[static_cast<size_t>(k % ring_rows) * static_cast<size_t>(width)]; };
        // Row k of each strip, from the canvas; nothing past the rows it diffuses.
        auto load = [&](int k) {
            Values* row = ring_row(k);
            std::fill_n(row, width, Values{});
            for (size_t l = 0; l < lanes.size(); ++l) {
                if (k >= lanes[l].to - lanes[l].from) continue;
                const Linear* from = &canvas.pixels[PixelIndex(0, lanes[l].from + k, width)];
                for (int x = 0; x < width; ++x) row[x].r[l] = from[x].r, row[x].g[l] = from[x].g, row[x].b[l] = from[x].b;
            }
        };
        for (int k = 0; k < std::min(spread.reach_y, rows); ++k) load(k);
        auto hold = [margin](Lanes v) {
            const Lanes low = Lanes{} - margin, high = Lanes{} + (1 + margin);
            return Select(v < low, low, Select(high < v, high, v));
        };
        auto clamp = [](Lanes v) {
            const Lanes low{}, high = Lanes{} + 1.0f;
            return Select(v < low, low, Select(high < v, high, v));
        };
        for (int k = 0; k < rows; ++k) {
            if (k + spread.reach_y < rows) load(k + spread.reach_y);
            // Which strips have row k, and whose shares from it all land within the strip.
            bool all_within = true;
            for (const Strip& s : lanes)
                if (k < s.to - s.from) all_within = all_within && k + spread.reach_y < s.to - s.from;
            const bool backwards = (lanes[0].from + k) % 2;
            for (int i = 0; i < width; ++i) {
                const int x = backwards ? width - 1 - i : i;
                Values& at = ring_row(k)[x];
                const Values held{hold(at.r), hold(at.g), hold(at.b)};
                const LaneBits index = nearest(clamp(held.r), clamp(held.g), clamp(held.b));
                Values error{};
                for (size_t l = 0; l < lanes.size(); ++l) {
                    const Linear& c = shown[index[l]];
                    error.r[l] = (held.r[l] - c.r) * level, error.g[l] = (held.g[l] - c.g) * level,
                    error.b[l] = (held.b[l] - c.b) * level;
                    const int y = lanes[l].from + k;
                    if (y >= lanes[l].first && y < lanes[l].end)
                        indices[PixelIndex(x, y, width)] = static_cast<uint8_t>(index[l]);
                }
                if (all_within && spread.Across(x, width)) {
                    for (const Share& s : spread.shares) {
                        Values& n = ring_row(k + s.dy)[x + (backwards ? -s.dx : s.dx)];
                        n.r += error.r * s.weight, n.g += error.g * s.weight, n.b += error.b * s.weight;
                    }
                    continue;
                }
                for (size_t l = 0; l < lanes.size(); ++l) {
                    const int rows_l = lanes[l].to - lanes[l].from;
                    if (k >= rows_l) continue;
                    auto add = [&](int nx, int ny, float w) {
                        Values& n = ring_row(ny)[nx];
                        n.r[l] += error.r[l] * w, n.g[l] += error.g[l] * w, n.b[l] += error.b[l] * w;
                    };
                    spread.Pass(x, k, width, rows_l, backwards, add);
                }
            }
        }
    });
    return indices;
}

constexpr int NEIGHBOURS[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                  {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Eight bytes in one word: the high bit of each that is not `value`.
constexpr uint64_t UNLIKE = 0x8080808080808080u;
uint64_t Unlike(uint64_t bytes, uint8_t value) {
    const uint64_t x = bytes ^ (uint64_t{value} * 0x0101010101010101u);
    return (((x & ~UNLIKE) + ~UNLIKE) | x) & UNLIKE;
}

// Passes of try_at(x, y, pass), which tries a better choice at a pixel and says whether it
// took one, until a pass takes none. Each try reads and writes only within `radius` rows of
// its pixel, and its outcome depends only on what lies within `reach` of it (in both
// directions).
// The picture is cut into bands of rows, wider than twice that: the even bands are tried side
// by side on several threads, each in raster order, then the odd ones, with the same result
// as one band after another. The first pass visits every pixel, each later one only those
// within REVISIT (at most `reach`) of a change in the pass before, as no other can have
// found a better choice since, or, beyond REVISIT, only by as little as the change's share
// there. Of those, a pixel tried after the last change within REVISIT of it, which then took
// none, would find the same again: it is passed over.
template <int REVISIT, typename TryAt>
void Settle(int width, int height, int radius, int reach, TryAt try_at, int passes = ALL_PASSES) {
    static_assert(REVISIT > 0);
    constexpr int BAND_ROWS = 24;
    // The bands tried side by side mark only their own rows and those of the bands between.
    const int band = std::max({BAND_ROWS, 2 * radius + 1, 2 * reach + 1});
    const int bands = (height + band - 1) / band;
    // A byte for each pixel, in rows with margins of REVISIT on every side, so that a mark
    // needs no bounds: whether the pixel is visited this pass, whether a change within
    // REVISIT came after its last try, and whether it is visited the next pass.
    constexpr uint8_t VISIT = 1, STALE = 2, NEXT = 4;
    const size_t line = static_cast<size_t>(width) + 2 * REVISIT;
    std::vector<uint8_t> state(line * (static_cast<size_t>(height) + 2 * REVISIT), 0);
    auto row_of = [&](int y) { return &state[static_cast<size_t>(y + REVISIT) * line + REVISIT]; };
    for (int y = 0; y < height; ++y) std::fill_n(row_of(y), width, VISIT | STALE);
    std::vector<uint8_t> changed(static_cast<size_t>(bands), 0);
    // Marks the 2 * REVISIT + 1 pixels from `at` on, eight at a time where they can.
    auto mark = [](uint8_t* at) {
        constexpr uint64_t EIGHT = 0x0101010101010101u * (STALE | NEXT);
        int k = 0;
        for (; k + 8 <= 2 * REVISIT + 1; k += 8) {
            uint64_t eight;
            std::memcpy(&eight, at + k, sizeof eight);
            eight |= EIGHT;
            std::memcpy(at + k, &eight, sizeof eight);
        }
        for (; k <= 2 * REVISIT; ++k) at[k] |= STALE | NEXT;
    };
    for (int pass = 0; pass < passes; ++pass) {
        for (int parity = 0; parity < 2; ++parity)
            ForEachIndex((bands - parity + 1) / 2, [&](int i) {
                const int b = parity + 2 * i;
                bool any = false;
                for (int y = b * band; y < std::min((b + 1) * band, height); ++y) {
                    uint8_t* row = row_of(y);
                    for (int x = 0; x < width; ++x) {
                        // Eight pixels at a time past those not due.
                        while (x + 8 <= width) {
                            uint64_t eight;
                            std::memcpy(&eight, row + x, sizeof eight);
                            const uint64_t due = eight & (eight >> 1) & 0x0101010101010101u;
                            if (due) {
                                x += std::countr_zero(due) / 8;
                                break;
                            }
                            x += 8;
                        }
                        if (x >= width) break;
                        if ((row[x] & (VISIT | STALE)) != (VISIT | STALE)) continue;
                        row[x] = static_cast<uint8_t>(row[x] & ~STALE);
                        if (!try_at(x, y, pass)) continue;
                        any = true;
                        // The pixels within REVISIT of the change.
                        for (uint8_t* at = row + x - REVISIT - REVISIT * static_cast<std::ptrdiff_t>(line);
                             at <= row + x - REVISIT + REVISIT * static_cast<std::ptrdiff_t>(line); at += line)
                            mark(at);
                    }
                }
                if (any) changed[static_cast<size_t>(b)] = 1;
            });
        const bool any = std::find(changed.begin(), changed.end(), 1) != changed.end();
        if (!any) break;
        std::fill(changed.begin(), changed.end(), 0);
        // Each byte keeps STALE and takes NEXT as VISIT, eight at a time.
        static_assert(NEXT == VISIT << 2);
        size_t at = 0;
        for (; at + 8 <= state.size(); at += 8) {
            uint64_t eight;
            std::memcpy(&eight, &state[at], sizeof eight);
            eight = (eight & 0x0101010101010101u * STALE) | ((eight >> 2) & 0x0101010101010101u * VISIT);
            std::memcpy(&state[at], &eight, sizeof eight);
        }
        for (; at < state.size(); ++at)
            state[at] = static_cast<uint8_t>((state[at] & STALE) | ((state[at] & NEXT) ? VISIT : 0));
    }
}

Linear Minus(Linear x, Linear y) { return {x.r - y.r, x.g - y.g, x.b - y.b}; }
float Dot(Linear x, Linear y) { return x.r * y.r + x.g * y.g + x.b * y.b; }

void Add(float& sum, float v, float w) { sum += v * w; }

// For every pixel q: the sum over the pixels i of field[i] times the eye's weight of q in the
// blurred value at i, times the weight there of q's neighbour (dx, dy); 0 where that neighbour
// is off the picture. (0, 0) weighs a change at q against itself, another pair a swap. The
// blur is separable, and so is this: first along the rows for dx, then down the columns for dy.
template <typename T>
std::vector<T> OverlapAcross(const std::vector<T>& field, const EyeAxis& across, int height, int dx) {
    const int width = across.Size();
    std::vector<T> rows(field.size());
    ForEachRow(height, [&](int y) {
        for (int qx = 0; qx < width; ++qx) {
            T sum{};
            if (qx + dx >= 0 && qx + dx < width)
                for (int x = std::max(qx - EYE_RADIUS, 0); x <= std::min(qx + EYE_RADIUS, width - 1); ++x)
                    Add(sum, field[PixelIndex(x, y, width)],
                        across.At(x, qx) * across.At(x, qx + dx));
            rows[PixelIndex(qx, y, width)] = sum;
        }
    });
    return rows;
}
template <typename T>
std::vector<T> OverlapDown(const std::vector<T>& rows, int width, const EyeAxis& down, int dy) {
    const int height = down.Size();
    std::vector<T> out(rows.size());
    ForEachRow(height, [&](int qy) {
        if (qy + dy < 0 || qy + dy >= height) return;
        for (int y = std::max(qy - EYE_RADIUS, 0); y <= std::min(qy + EYE_RADIUS, height - 1); ++y) {
            const float w = down.At(y, qy) * down.At(y, qy + dy);
            for (int x = 0; x < width; ++x)
                Add(out[PixelIndex(x, qy, width)], rows[PixelIndex(x, y, width)], w);
        }
    });
    return out;
}
// The eye's weights of one pixel in the blurred values around it, along one axis: Of(q)[k] is
// pixel q's share in the blurred value at q - EYE_RADIUS + k, 0 where that is off the line.
class EyeReach {
public:
    explicit EyeReach(const EyeAxis& axis) : taps_(static_cast<size_t>(axis.Size()) * EYE_TAPS) {
        for (int q = 0; q < axis.Size(); ++q)
            for (int k = 0; k < EYE_TAPS; ++k) {
                const int p = q - EYE_RADIUS + k;
                taps_[static_cast<size_t>(q) * EYE_TAPS + static_cast<size_t>(k)] =
                    p >= 0 && p < axis.Size() ? axis.At(p, q) : 0.0f;
            }
    }
    const float* Of(int q) const { return &taps_[static_cast<size_t>(q) * EYE_TAPS]; }

private:
    std::vector<float> taps_;
};

// The window of pixels whose blurred value a pixel reaches, and the walk over it with the
// weight of that pixel in each.
struct Window {
    int x0, x1, y0, y1;
};
Window WindowOf(int qx, int qy, int width, int height) {
    return {std::max(qx - EYE_RADIUS, 0), std::min(qx + EYE_RADIUS, width - 1),
            std::max(qy - EYE_RADIUS, 0), std::min(qy + EYE_RADIUS, height - 1)};
}
template <typename Visit>
void ForWindow(const EyeAxis& across, const EyeAxis& down, int qx, int qy, Visit visit) {
    const int width = across.Size();
    const Window w = WindowOf(qx, qy, width, down.Size());
    for (int y = w.y0; y <= w.y1; ++y) {
        const float wy = down.At(y, qy);
        for (int x = w.x0; x <= w.x1; ++x)
            visit(PixelIndex(x, y, width), across.At(x, qx) * wy);
    }
}

// Below this a change of the error is rounding, no gain.
constexpr float GAIN = -1e-9f;

// Black and white, swaps only: the number of lit pixels stays what diffusion made, the light of
// the source. Grey canvas and grey picture: the error and the metric are one number a pixel.
// A swap's gain needs the slope of the error at both pixels, a sum over the blurred values
// each reaches; the blur being separable, the pull (the metric times the error) is kept
// blurred along the rows, and a slope is then a sum down one column.
void RefineBlackAndWhite(const LinearImage& grey, std::vector<uint8_t>& bits) {
    const int width = grey.width, height = grey.height;
    const EyeAxis across(width), down(height);
    const EyeReach reach_across(across), reach_down(down);
    const size_t n = bits.size();
    std::vector<float> wanted(n), shown(n);
    for (size_t i = 0; i < n; ++i) wanted[i] = grey.pixels[i].r, shown[i] = bits[i];
    wanted = Seen(wanted, width, height);
    shown = Seen(shown, width, height);
    std::vector<float> metric(n), error(n), pull(n), pull_across(n);
    ForEachRow(height, [&](int y) {
        for (size_t i = PixelIndex(0, y, width); i < PixelIndex(0, y + 1, width); ++i) {
            const float w = wanted[i];
            metric[i] = MetricAt({w, w, w}).Of({1, 1, 1});
            error[i] = shown[i] - w;
            pull[i] = metric[i] * error[i];
        }
    });
    // pull_across at (x, y): the pull of row y summed with pixel x's weights along the row.
    auto blur_across = [&](int x, int y) {
        const float* w = reach_across.Of(x);
        const size_t row = PixelIndex(0, y, width);
        float sum = 0;
        for (int k = std::max(0, EYE_RADIUS - x); k < std::min(EYE_TAPS, width - x + EYE_RADIUS); ++k)
            sum += pull[row + static_cast<size_t>(x - EYE_RADIUS + k)] * w[k];
        pull_across[row + static_cast<size_t>(x)] = sum;
    };
    ForEachRow(height, [&](int y) {
        for (int x = 0; x < width; ++x) blur_across(x, y);
    });
    // own[q] weighs a change at q against itself; cross[d][q] a change at q against one at its
    // neighbour in direction FORWARD[d], the same figure as from that neighbour back to q.
    constexpr int FORWARD[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    const std::array<std::vector<float>, 3> rows = {OverlapAcross(metric, across, height, 0),
                                                    OverlapAcross(metric, across, height, 1),
                                                    OverlapAcross(metric, across, height, -1)};
    const std::vector<float> own = OverlapDown(rows[0], width, down, 0);
    std::array<std::vector<float>, 4> cross;
    for (size_t d = 0; d < 4; ++d)
        cross[d] = OverlapDown(rows[FORWARD[d][0] == 0 ? 0 : FORWARD[d][0] == 1 ? 1 : 2], width, down,
                               FORWARD[d][1]);
    // For each of NEIGHBOURS: its direction in FORWARD, and whether it is that one or its opposite.
    std::array<size_t, 8> pair{};
    std::array<bool, 8> forward{};
    for (size_t k = 0; k < 8; ++k)
        for (size_t d = 0; d < 4; ++d) {
            if (NEIGHBOURS[k][0] == FORWARD[d][0] && NEIGHBOURS[k][1] == FORWARD[d][1])
                pair[k] = d, forward[k] = true;
            if (NEIGHBOURS[k][0] == -FORWARD[d][0] && NEIGHBOURS[k][1] == -FORWARD[d][1])
                pair[k] = d, forward[k] = false;
        }
    auto slope = [&](int qx, int qy) {
        const float* w = reach_down.Of(qy);
        float sum = 0;
        for (int k = std::max(0, EYE_RADIUS - qy); k < std::min(EYE_TAPS, height - qy + EYE_RADIUS); ++k)
            sum += pull_across[PixelIndex(qx, qy - EYE_RADIUS + k, width)] * w[k];
        return sum;
    };
    auto apply = [&](int qx, int qy, float step) {
        ForWindow(across, down, qx, qy, [&](size_t i, float w) {
            error[i] += step * w;
            pull[i] = metric[i] * error[i];
        });
    };
    auto try_at = [&](int qx, int qy, int) {
        const size_t q = PixelIndex(qx, qy, width);
        const float step = bits[q] ? -1.0f : 1.0f;  // q's change; its partner's is the opposite
        float g = 0;
        bool sloped = false;
        float best = GAIN;
        int best_k = -1;
        for (size_t k = 0; k < 8; ++k) {
            const int nx = qx + NEIGHBOURS[k][0], ny = qy + NEIGHBOURS[k][1];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const size_t b = PixelIndex(nx, ny, width);
            if (bits[b] == bits[q]) continue;
            if (!sloped) g = slope(qx, qy), sloped = true;
            const float both = cross[pair[k]][forward[k] ? q : b];
            const float change = 2 * step * (g - slope(nx, ny)) + own[q] + own[b] - 2 * both;
            if (change < best) best = change, best_k = static_cast<int>(k);
        }
        if (best_k < 0) return false;
        const int nx = qx + NEIGHBOURS[best_k][0], ny = qy + NEIGHBOURS[best_k][1];
        bits[q] ^= 1;
        bits[PixelIndex(nx, ny, width)] ^= 1;
        apply(qx, qy, step);
        apply(nx, ny, -step);
        // The pull changed within EYE_RADIUS of either pixel; its sums along the rows within
        // twice that across.
        for (int y = std::max(std::min(qy, ny) - EYE_RADIUS, 0);
             y <= std::min(std::max(qy, ny) + EYE_RADIUS, height - 1); ++y)
            for (int x = std::max(std::min(qx, nx) - 2 * EYE_RADIUS, 0);
                 x <= std::min(std::max(qx, nx) + 2 * EYE_RADIUS, width - 1); ++x)
                blur_across(x, y);
        return true;
    };
    // A try reads and writes errors up to EYE_RADIUS from a neighbour of its pixel.
    Settle<2 * (EYE_RADIUS + 1)>(width, height, EYE_RADIUS + 1, 2 * (EYE_RADIUS + 1), try_at);
}

// A window's row is read as two sets of lanes: its EYE_TAPS pixels and one more, of weight 0.
constexpr int ROW_LANES = 2 * LANES;
static_assert(EYE_TAPS < ROW_LANES);

// Floats not cleared, for planes that are written whole before they are read.
class Floats {
public:
    explicit Floats(size_t count) : values_(std::make_unique_for_overwrite<float[]>(count)) {}
    float* data() { return values_.get(); }
    const float* data() const { return values_.get(); }

private:
    std::unique_ptr<float[]> values_;
};

// FIGURES figures for every pixel, in rows with margins of zeros around them wide enough that
// the window of every pixel, read ROW_LANES wide, lies within. A row holds each figure's line
// in turn, so that a window's figures lie together: a try reads them from fewer places.
// Its pixels are not cleared: whoever makes a field sets every one of them before it is read.
template <size_t FIGURES>
class Field {
public:
    static constexpr int LEFT = EYE_RADIUS, RIGHT = ROW_LANES - EYE_RADIUS - 1;
    Field(int width, int height)
        : line_(static_cast<size_t>(width + LEFT + RIGHT)),
          values_(line_ * FIGURES * static_cast<size_t>(height + 2 * EYE_RADIUS)) {
        float* v = values_.data();
        const size_t rows = static_cast<size_t>(height + 2 * EYE_RADIUS), width_ = static_cast<size_t>(width);
        std::fill_n(v, EYE_RADIUS * Row(), 0.0f);
        std::fill_n(v + (rows - EYE_RADIUS) * Row(), EYE_RADIUS * Row(), 0.0f);
        for (size_t at = EYE_RADIUS * Row(); at < (rows - EYE_RADIUS) * Row(); at += line_) {
            std::fill_n(v + at, LEFT, 0.0f);
            std::fill_n(v + at + LEFT + width_, RIGHT, 0.0f);
        }
    }
    // From one figure's line to the next, and from one row to the next.
    size_t Line() const { return line_; }
    size_t Row() const { return line_ * FIGURES; }
    // Where figure 0 of pixel (x, y) is; figure f is f lines on.
    size_t Offset(int x, int y) const {
        return static_cast<size_t>(y + EYE_RADIUS) * Row() + static_cast<size_t>(x + LEFT);
    }
    float& At(size_t figure, int x, int y) { return values_.data()[Offset(x, y) + figure * line_]; }
    float* Data() { return values_.data(); }
    const float* Data() const { return values_.data(); }

private:
    size_t line_;
    Floats values_;
};

// The eye's weights of one pixel q in the blurred values of its window, as lanes: w[k] for
// the window's row k, of which the pixels at q - EYE_RADIUS onwards. Within the picture the
// weights are the kernel's; at its edges the pixels that repeat beyond it weigh more, and
// those off it weigh 0.
class Reach {
public:
    struct Weights {
        Lanes w[EYE_TAPS][2];
    };
    struct Window {
        int x, y;  // the window's top left
        const Weights* weights;
    };
    Reach(const EyeReach& across, const EyeReach& down, int width, int height)
        : width_(width), height_(height), across_(InLanes(across, width)),
          down_(InLanes(down, height)) {
        if (width > 2 * EYE_RADIUS && height > 2 * EYE_RADIUS) Fill(inside_, EYE_RADIUS, EYE_RADIUS);
    }
    // Away from the picture's edges every pixel has the same weights; near them they are
    // worked out into scratch.
    Window Of(int qx, int qy, Weights& scratch) const {
        const bool inside = qx >= EYE_RADIUS && qx < width_ - EYE_RADIUS && qy >= EYE_RADIUS &&
                            qy < height_ - EYE_RADIUS;
        if (!inside) Fill(scratch, qx, qy);
        return {qx - EYE_RADIUS, qy - EYE_RADIUS, inside ? &inside_ : &scratch};
    }

private:
    static std::vector<float> InLanes(const EyeReach& reach, int n) {
        std::vector<float> weights(static_cast<size_t>(std::max(n, 0)) * ROW_LANES, 0.0f);
        for (int q = 0; q < n; ++q)
            std::copy_n(reach.Of(q), EYE_TAPS, &weights[static_cast<size_t>(q) * ROW_LANES]);
        return weights;
    }
    void Fill(Weights& weights, int qx, int qy) const {
        const float* wx = &across_[static_cast<size_t>(qx) * ROW_LANES];
        const Lanes left = Load(wx), right = Load(wx + LANES);
        const float* wy = &down_[static_cast<size_t>(qy) * ROW_LANES];
        for (int k = 0; k < EYE_TAPS; ++k) weights.w[k][0] = left * wy[k], weights.w[k][1] = right * wy[k];
    }
    int width_, height_;
    std::vector<float> across_, down_;
    Weights inside_{};
};

// A colour in linear light at every pixel, a figure for each component.
struct Colours : Field<3> {
    using Field<3>::Field;
    void Set(int x, int y, Linear c) { At(0, x, y) = c.r, At(1, x, y) = c.g, At(2, x, y) = c.b; }
};

Linear Gathered(const Colours& colours, const Reach::Window& window) {
    const size_t line = colours.Line(), row = colours.Row();
    const float* r = colours.Data() + colours.Offset(window.x, window.y);
    Lanes sr{}, sg{}, sb{};
    for (int k = 0; k < EYE_TAPS; ++k, r += row) {
        const float *g = r + line, *b = g + line;
        const Lanes left = window.weights->w[k][0], right = window.weights->w[k][1];
        sr += Load(r) * left + Load(r + LANES) * right;
        sg += Load(g) * left + Load(g + LANES) * right;
        sb += Load(b) * left + Load(b + LANES) * right;
    }
    return {Total(sr), Total(sg), Total(sb)};
}

// The pull summed down the columns of one row's windows, each column with the eye's weights
// of the rows around it: away from the picture's edges a window's sum is then its seven
// columns' sums weighed along the row. Tries go along a row, so each column's sum serves the seven
// windows it lies in; a change sums its window's columns again. Kept for one
// thread's row of one pass of one refinement (`Key`).
class ColumnSums {
public:
    struct Key {
        uint64_t run;
        int pass, row;
        bool operator==(const Key&) const = default;
    };
    // The sum over the window of pixel (qx, key.row) by `kernel` down and across, which holds
    // the weights of the window's columns in two sets of lanes.
    Linear Gathered(const Colours& pull, const Key& key, int qx, const Lanes (&kernel)[2],
                    const float (&down)[EYE_TAPS]) {
        Use(pull, key);
        const size_t first = static_cast<size_t>(qx - EYE_RADIUS + Colours::LEFT);
        // A row's tries go left to right: the sets before `summed_` that a window needs are
        // summed already.
        for (size_t set = std::max(first / LANES, summed_); set <= (first + ROW_LANES - 1) / LANES; ++set)
            Sum(pull, key.row, set * LANES, down);
        summed_ = std::max(summed_, (first + ROW_LANES - 1) / LANES + 1);
        const float *r = &sums_[0][first], *g = &sums_[1][first], *b = &sums_[2][first];
        return {Total(Load(r) * kernel[0] + Load(r + LANES) * kernel[1]),
                Total(Load(g) * kernel[0] + Load(g + LANES) * kernel[1]),
                Total(Load(b) * kernel[0] + Load(b + LANES) * kernel[1])};
    }
    // The sums of a window's eight columns, three figures in two sets of lanes each.
    struct Window {
        Lanes r[2], g[2], b[2];
    };
    // The pull changed in the columns of pixel qx's window, on the rows of key's windows, to
    // `sums`; the other columns still hold.
    void Changed(const Key& key, int qx, const Window& sums) {
        if (!(key == key_)) return;
        const size_t first = static_cast<size_t>(qx - EYE_RADIUS + Colours::LEFT);
        for (size_t set = 0; set < 2; ++set) {
            Store(&sums_[0][first + set * LANES], sums.r[set]);
            Store(&sums_[1][first + set * LANES], sums.g[set]);
            Store(&sums_[2][first + set * LANES], sums.b[set]);
        }
    }

private:
    void Use(const Colours& pull, const Key& key) {
        if (key == key_) return;
        key_ = key;
        const size_t sets = pull.Line() / LANES + 2;
        // A column is always summed before it is read.
        for (std::vector<float>& s : sums_) s.resize(sets * LANES);
        summed_ = 0;
    }
    // The sums of the four columns from `column` on, the three figures side by side.
    void Sum(const Colours& pull, int row, size_t column, const float (&down)[EYE_TAPS]) {
        const size_t line = pull.Line();
        // Row `row - EYE_RADIUS + k` of the picture is row `row + k` of the field.
        const float* at = pull.Data() + static_cast<size_t>(row) * pull.Row() + column;
        Lanes r{}, g{}, b{};
        for (int k = 0; k < EYE_TAPS; ++k, at += pull.Row()) {
            r += Load(at) * down[k];
            g += Load(at + line) * down[k];
            b += Load(at + 2 * line) * down[k];
        }
        Store(&sums_[0][column], r), Store(&sums_[1][column], g), Store(&sums_[2][column], b);
    }
    Key key_{0, -1, -1};
    std::array<std::vector<float>, 3> sums_;
    size_t summed_ = 0;  // the sets from here on are not summed yet
};

}  // namespace

namespace {

// With the EGA's colours, grey parts take only greys: a mixture of tinted colours (pink with
// teal, dark red with dark green) can make a grey, but it shows as coloured speckle.
std::vector<uint8_t> GreyOnly(const LinearImage& canvas, const Palette& palette) {
    return palette.kind == PaletteKind::EGA_64 ? GreyPixels(canvas, palette) : std::vector<uint8_t>{};
}

}  // namespace

// The six figures of a Metric for every pixel, four pixels at a time: a row's block of four
// holds their rr, then their gg, bb, rg, rb and gb.
class Metrics {
public:
    static constexpr size_t FIGURES = 6, BLOCK = FIGURES * LANES;
    Metrics(int width, int height)
        : blocks_((static_cast<size_t>(width) + LANES - 1) / LANES),
          values_(blocks_ * BLOCK * static_cast<size_t>(height)) {}
    // The block of pixels 4 * block to 4 * block + 3 of row y.
    float* Block(size_t block, int y) { return values_.data() + (static_cast<size_t>(y) * blocks_ + block) * BLOCK; }
    Metric At(int x, int y) const {
        const float* m = values_.data() + (static_cast<size_t>(y) * blocks_ + static_cast<size_t>(x) / LANES) * BLOCK +
                         static_cast<size_t>(x) % LANES;
        return {m[0], m[LANES], m[2 * LANES], m[3 * LANES], m[4 * LANES], m[5 * LANES]};
    }
    size_t Blocks() const { return blocks_; }

private:
    size_t blocks_;
    Floats values_;
};

// For every pixel q the weight of a change at q against itself: the sum over the pixels i of
// the metric at i times the square of the eye's weight of q in the blurred value at i, as
// OverlapAcross and then OverlapDown work it out (dx and dy 0), figure by figure. The rows go in blocks
// side by side, each along the rows its own reach into a buffer of its own, then down; away
// from the ends of a row a line of pixels is worked out several at a time.
constexpr int OWN_BLOCK_ROWS = 64;
void OwnWeights(const Field<6>& metric, const EyeAxis& across, const EyeAxis& down, Metrics& own) {
    const int width = across.Size(), height = down.Size();
    if (width <= 0 || height <= 0) return;
    constexpr size_t FIGURES = Metrics::FIGURES;
    // A line of the buffer holds a whole number of the blocks of four pixels, the last one's
    // lanes past the row's end 0.
    const size_t blocks = own.Blocks(), line = blocks * LANES;
    const int inner_first = std::min(EYE_RADIUS, width), inner_end = std::max(width - EYE_RADIUS, inner_first);
    // The squared weights of x = qx - EYE_RADIUS + j in the value at qx, away from the ends.
    float squared[EYE_TAPS] = {};
    if (inner_end > inner_first)
        for (int j = 0; j < EYE_TAPS; ++j) {
            const float w = across.At(j, EYE_RADIUS);
            squared[j] = w * w;
        }
    ForEachIndex((height + OWN_BLOCK_ROWS - 1) / OWN_BLOCK_ROWS, [&](int block) {
        const int first = block * OWN_BLOCK_ROWS, end = std::min(first + OWN_BLOCK_ROWS, height);
        const int top = std::max(first - EYE_RADIUS, 0), bottom = std::min(end + EYE_RADIUS, height);
        Floats rows(static_cast<size_t>(bottom - top) * FIGURES * line);
        for (int y = top; y < bottom; ++y)
            for (size_t f = 0; f < FIGURES; ++f) {
                const float* in = metric.Data() + metric.Offset(0, y) + f * metric.Line();
                float* out = rows.data() + (static_cast<size_t>(y - top) * FIGURES + f) * line;
                auto edge = [&](int qx) {
                    float total = 0;
                    for (int x = std::max(qx - EYE_RADIUS, 0); x <= std::min(qx + EYE_RADIUS, width - 1); ++x)
                        total += in[x] * (across.At(x, qx) * across.At(x, qx));
                    out[qx] = total;
                };
                for (int qx = 0; qx < inner_first; ++qx) edge(qx);
                for (int qx = inner_end; qx < width; ++qx) edge(qx);
                int qx = inner_first;
                for (; qx + LANES <= inner_end; qx += LANES) {
                    Lanes total{};
                    for (int j = 0; j < EYE_TAPS; ++j) total += Load(in + qx - EYE_RADIUS + j) * squared[j];
                    Store(out + qx, total);
                }
                for (; qx < inner_end; ++qx) {
                    float total = 0;
                    for (int j = 0; j < EYE_TAPS; ++j) total += in[qx - EYE_RADIUS + j] * squared[j];
                    out[qx] = total;
                }
                std::fill(out + width, out + line, 0.0f);
            }
        for (int qy = first; qy < end; ++qy) {
            const int y0 = std::max(qy - EYE_RADIUS, 0), y1 = std::min(qy + EYE_RADIUS, height - 1);
            float w[EYE_TAPS];
            const float* from[EYE_TAPS];
            for (int y = y0; y <= y1; ++y) {
                w[y - y0] = down.At(y, qy) * down.At(y, qy);
                from[y - y0] = rows.data() + static_cast<size_t>(y - top) * FIGURES * line;
            }
            for (size_t b = 0; b < blocks; ++b) {
                float* out = own.Block(b, qy);
                for (size_t f = 0; f < FIGURES; ++f) {
                    const size_t at = f * line + b * LANES;
                    Lanes sum{};
                    for (int k = 0; k <= y1 - y0; ++k) sum = sum + Load(from[k] + at) * w[k];
                    Store(out + f * LANES, sum);
                }
            }
        }
    });
}

// What the refinement of every picture dithered onto one canvas shares: the canvas as the eye
// sees it, the metric there in six planes (rr, gg, bb, rg, rb, gb), and the weight of a change
// at each pixel against itself.
struct Refinement::Canvas {
    const LinearImage& source;
    int width, height;
    EyeAxis across, down;
    std::shared_ptr<const LinearImage> seen;
    const LinearImage& wanted;
    Field<6> metric;
    Metrics own;
    Reach reach;

    Canvas(const LinearImage& canvas, std::shared_ptr<const LinearImage> seen_canvas)
        : source(canvas),
          width(canvas.width),
          height(canvas.height),
          across(width),
          down(height),
          seen(seen_canvas ? std::move(seen_canvas) : std::make_shared<const LinearImage>(Seen(canvas))),
          wanted(*seen),
          metric(width, height),
          own(width, height),
          reach(EyeReach(across), EyeReach(down), width, height) {
        ForEachRow(height, [&](int y) {
            const Linear* c = &wanted.pixels[PixelIndex(0, y, width)];
            int x = 0;
            for (; x + LANES <= width; x += LANES) {
                Lanes figures[6];
                MetricsAt(Lanes{c[x].r, c[x + 1].r, c[x + 2].r, c[x + 3].r},
                          Lanes{c[x].g, c[x + 1].g, c[x + 2].g, c[x + 3].g},
                          Lanes{c[x].b, c[x + 1].b, c[x + 2].b, c[x + 3].b}, figures);
                for (size_t f = 0; f < 6; ++f) Store(&metric.At(f, x, y), figures[f]);
            }
            for (; x < width; ++x) {
                const Metric m = MetricAt(c[x]);
                const float figures[6] = {m.rr, m.gg, m.bb, m.rg, m.rb, m.gb};
                for (size_t f = 0; f < 6; ++f) metric.At(f, x, y) = figures[f];
            }
        });
        OwnWeights(metric, across, down, own);
    }
    // The metric at a pixel, from its planes.
    Metric MetricOf(int x, int y) const {
        const float* m = metric.Data() + metric.Offset(x, y);
        const size_t l = metric.Line();
        return {m[0], m[l], m[2 * l], m[3 * l], m[4 * l], m[5 * l]};
    }
};

Refinement::Refinement(const LinearImage& canvas, std::shared_ptr<const LinearImage> seen)
    : canvas_(std::make_unique<Canvas>(canvas, std::move(seen))) {}
Refinement::~Refinement() = default;

void Refinement::Run(const Palette& palette, std::vector<uint8_t>& indices, int passes) const {
    Run(palette.shown, indices, GreyOnly(canvas_->source, palette), passes);
}

void Refine(const LinearImage& canvas, const std::vector<Linear>& colours,
            std::vector<uint8_t>& indices, const std::vector<uint8_t>& grey_at, int passes) {
    if (canvas.width <= 0 || canvas.height <= 0) return;
    Refinement(canvas).Run(colours, indices, grey_at, passes);
}

void Refinement::Run(const std::vector<Linear>& colours, std::vector<uint8_t>& indices,
                     const std::vector<uint8_t>& grey_at, int passes) const {
    const int width = canvas_->width, height = canvas_->height;
    if (width <= 0 || height <= 0) return;
    const LinearImage& wanted = canvas_->wanted;
    const Field<6>& metric = canvas_->metric;
    const Metrics& own = canvas_->own;
    const Reach& reach = canvas_->reach;
    // The pull (the metric times the error), plane by plane, so that a window's sums and
    // updates go a row of lanes at a time. The metric is fixed at each pixel, so a change moves
    // the pull there by the metric times the change's share of the error: the error itself
    // need not be kept.
    Colours pull(width, height);
    SeenRows(indices, colours, width, height, [&](int y, const Linear* shown) {
        const Linear* seen = &wanted.pixels[PixelIndex(0, y, width)];
        // Four pixels at a time, each through the steps of Metric::Times.
        const size_t line = pull.Line(), m_line = metric.Line();
        int x = 0;
        for (; x + LANES <= width; x += LANES) {
            const Linear *s = shown + x, *w = seen + x;
            const Lanes dr = Lanes{s[0].r, s[1].r, s[2].r, s[3].r} - Lanes{w[0].r, w[1].r, w[2].r, w[3].r},
                        dg = Lanes{s[0].g, s[1].g, s[2].g, s[3].g} - Lanes{w[0].g, w[1].g, w[2].g, w[3].g},
                        db = Lanes{s[0].b, s[1].b, s[2].b, s[3].b} - Lanes{w[0].b, w[1].b, w[2].b, w[3].b};
            const float* m = metric.Data() + metric.Offset(x, y);
            const Lanes rr = Load(m), gg = Load(m + m_line), bb = Load(m + 2 * m_line),
                        rg = Load(m + 3 * m_line), rb = Load(m + 4 * m_line), gb = Load(m + 5 * m_line);
            float* p = pull.Data() + pull.Offset(x, y);
            Store(p, rr * dr + rg * dg + rb * db);
            Store(p + line, rg * dr + gg * dg + gb * db);
            Store(p + 2 * line, rb * dr + gb * dg + bb * db);
        }
        for (; x < width; ++x) pull.Set(x, y, canvas_->MetricOf(x, y).Times(Minus(shown[x], seen[x])));
    });
    std::vector<uint8_t> neutral;
    for (const Linear& c : colours) neutral.push_back(IsNeutral(OklabFrom(c)));
    // Away from the edges a window's weights are the kernel's, down and across.
    float kernel[EYE_TAPS] = {};
    const bool any_inside = width > 2 * EYE_RADIUS && height > 2 * EYE_RADIUS;
    if (any_inside)
        for (int k = 0; k < EYE_TAPS; ++k) kernel[k] = canvas_->across.At(k, EYE_RADIUS);
    // Moves the pull in the window by a change of `step` at its pixel, and gives the new sums
    // of its columns, each with the kernel's weights of its rows, added as ColumnSums adds them.
    auto apply = [&](const Reach::Window& window, Linear step) {
        const size_t line = pull.Line(), m_line = metric.Line();
        float* p = pull.Data() + pull.Offset(window.x, window.y);
        const float* m = metric.Data() + metric.Offset(window.x, window.y);
        ColumnSums::Window sums{};
        for (int k = 0; k < EYE_TAPS; ++k, p += pull.Row(), m += metric.Row())
            for (size_t set = 0; set < 2; ++set) {
                const size_t at = set * LANES;
                const Lanes w = window.weights->w[k][set];
                const Lanes sr = w * step.r, sg = w * step.g, sb = w * step.b;
                const Lanes rr = Load(m + at), gg = Load(m + m_line + at),
                            bb = Load(m + 2 * m_line + at), rg = Load(m + 3 * m_line + at),
                            rb = Load(m + 4 * m_line + at), gb = Load(m + 5 * m_line + at);
                float *r = p + at, *g = r + line, *b = g + line;
                const Lanes nr = Load(r) + (rr * sr + rg * sg + rb * sb),
                            ng = Load(g) + (rg * sr + gg * sg + gb * sb),
                            nb = Load(b) + (rb * sr + gb * sg + bb * sb);
                Store(r, nr), Store(g, ng), Store(b, nb);
                sums.r[set] += nr * kernel[k], sums.g[set] += ng * kernel[k], sums.b[set] += nb * kernel[k];
            }
        return sums;
    };
    std::array<std::ptrdiff_t, 8> step_to;  // from a pixel's index to each neighbour's
    for (size_t k = 0; k < 8; ++k) step_to[k] = NEIGHBOURS[k][1] * static_cast<std::ptrdiff_t>(width) + NEIGHBOURS[k][0];
    Lanes across_kernel[2] = {Load(kernel), Lanes{kernel[4], kernel[5], kernel[6], 0}};
    static std::atomic<uint64_t> runs{0};
    const uint64_t run = ++runs;
    auto try_at = [&](int qx, int qy, int pass) {
        const size_t q = PixelIndex(qx, qy, width);
        const uint8_t current = indices[q];
        // A lone pixel of its colour stays: it is a sparse dot of a tone near one colour of
        // the palette, and the blur, narrower than the dots' spacing, would rather lose it.
        // The neighbours' colours, one a byte in the order of NEIGHBOURS; q's own where a
        // neighbour is off the picture.
        uint64_t near = 0;
        uint64_t present = UNLIKE;  // the high bit of each neighbour's byte that is on it
        if (qx > 0 && qx < width - 1 && qy > 0 && qy < height - 1) {
            // Most pixels: all eight neighbours.
            const uint8_t* at = &indices[q];
            const std::ptrdiff_t line = width;
            near = [&]<size_t... K>(std::index_sequence<K...>) {
                return ((uint64_t{at[NEIGHBOURS[K][1] * line + NEIGHBOURS[K][0]]} << (8 * K)) | ...);
            }(std::make_index_sequence<8>{});
        } else {
            for (size_t k = 0; k < 8; ++k) {
                const int nx = qx + NEIGHBOURS[k][0], ny = qy + NEIGHBOURS[k][1];
                const bool on = nx >= 0 && nx < width && ny >= 0 && ny < height;
                const uint8_t c =
                    on ? indices[static_cast<size_t>(static_cast<std::ptrdiff_t>(q) + step_to[k])]
                       : current;
                near |= uint64_t{c} << (8 * k);
                if (!on) present &= ~(uint64_t{0x80} << (8 * k));
            }
        }
        // The neighbours of another colour than q's, each colour at its first.
        uint64_t others = Unlike(near, current);
        if (others == 0 || others == present) return false;
        const bool grey_only = !grey_at.empty() && grey_at[q];
        // Each thread tries the pixels of its own bands.
        thread_local ColumnSums column_sums;
        Reach::Weights scratch;
        Reach::Window window{};
        Linear g;
        Metric own_q;
        bool sloped = false;
        float best = GAIN;
        int best_index = -1;
        while (others) {
            const uint8_t c = static_cast<uint8_t>(near >> (std::countr_zero(others) & ~7));
            others &= Unlike(near, c);
            if (grey_only && !neutral[c]) continue;
            if (!sloped) {
                window = reach.Of(qx, qy, scratch);
                g = qx >= EYE_RADIUS && qx < width - EYE_RADIUS && qy >= EYE_RADIUS &&
                            qy < height - EYE_RADIUS
                        ? column_sums.Gathered(pull, {run, pass, qy}, qx, across_kernel, kernel)
                        : Gathered(pull, window);
                own_q = own.At(qx, qy);
                sloped = true;
            }
            const Linear step = Minus(colours[c], colours[current]);
            const float change = 2 * Dot(step, g) + own_q.Of(step);
            if (change < best) best = change, best_index = c;
        }
        if (best_index < 0) return false;
        indices[q] = static_cast<uint8_t>(best_index);
        column_sums.Changed({run, pass, qy}, qx,
                            apply(window, Minus(colours[static_cast<size_t>(best_index)], colours[current])));
        return true;
    };
    // A try reads and writes errors up to EYE_RADIUS from its pixel, and colours next to it: a
    // change can alter the outcome of a try only where their windows meet. Where they meet by
    // their last rows or columns alone, the change weighs a hundredth as much as at its own
    // pixel, and the tries there took a quarter of the time, for no gain to be seen.
    Settle<EYE_RADIUS + 1>(width, height, EYE_RADIUS + 1, 2 * EYE_RADIUS, try_at, passes);
}

double EyeError(const LinearImage& canvas, const std::vector<Linear>& colours,
                const std::vector<uint8_t>& indices) {
    const LinearImage wanted = Seen(canvas);
    LinearImage shown(canvas.width, canvas.height);
    for (size_t i = 0; i < indices.size(); ++i) shown.pixels[i] = colours[indices[i]];
    shown = Seen(shown);
    double total = 0;
    for (size_t i = 0; i < indices.size(); ++i)
        total += MetricAt(wanted.pixels[i]).Of(Minus(shown.pixels[i], wanted.pixels[i]));
    return total;
}

Dither ParseDither(const std::string& text) {
    if (text == "none") return Dither::NONE;
    if (text == "fs") return Dither::FLOYD_STEINBERG;
    if (text == "atkinson") return Dither::ATKINSON;
    if (text == "ordered") return Dither::ORDERED;
    throw Error("--dither: '" + text + "' is not none, fs, atkinson or ordered");
}

bool Refines(const Palette& palette, Dither dither, float level) {
    return dither == Dither::FLOYD_STEINBERG && level >= 1 && palette.lab.size() <= REFINED_COLOURS;
}



std::vector<uint8_t> DitherOnto(const LinearImage& canvas, const Palette& palette, Dither dither,
                                float level, bool refine) {
    const NearestColour nearest(palette);
    if (dither == Dither::NONE || level <= 0) {
        std::vector<uint8_t> indices(canvas.pixels.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = nearest(canvas.pixels[i]);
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
                indices[PixelIndex(x, y, canvas.width)] =
                    nearest(Clamped({p.r + offset, p.g + offset, p.b + offset}));
            }
        }
        return indices;
    }
    // The EGA's colours lie far apart, a third of the range: there the eye's metric picks
    // the colour that keeps the tone. A free palette's lie close, where Oklab's own distance
    // chooses better and a tenth of the error is dropped.
    const bool far_apart = palette.kind == PaletteKind::EGA_64;
    const std::vector<uint8_t> grey_at = GreyOnly(canvas, palette);
    const NearestSeen nearest_seen(palette);
    const float diffused = level * (far_apart ? 1.0f : PALETTE_DIFFUSED_SHARE);
    const int strips = !far_apart && palette.lab.size() <= REFINED_COLOURS ? DIFFUSED_STRIPS : 1;
    std::vector<uint8_t> indices =
        strips > 1 && grey_at.empty() && nearest.Few()
            ? DiffuseInLanes(canvas, dither, diffused, PALETTE_ERROR_MARGIN, nearest, palette.shown, strips)
            : Diffuse(
                  canvas, dither, diffused, PALETTE_ERROR_MARGIN, grey_at,
                  [&palette, &nearest, &nearest_seen, far_apart](Linear wanted, bool grey) {
                      const uint8_t index = far_apart ? nearest_seen(wanted, grey) : nearest(wanted);
                      return std::pair{index, palette.shown[index]};
                  },
                  strips);
    if (refine && Refines(palette, dither, level)) Refine(canvas, palette.shown, indices, grey_at);
    return indices;
}

std::vector<uint8_t> DitherMonochrome(const LinearImage& canvas, Dither dither, float level) {
    // Work on the grey that looks as light as each colour (of the same Oklab lightness; for a
    // grey, itself): a saturated colour looks lighter than the grey of its luminance.
    LinearImage grey(canvas.width, canvas.height);
    ForEachRow(canvas.height, [&](int row) {
        for (size_t i = PixelIndex(0, row, canvas.width); i < PixelIndex(0, row + 1, canvas.width); ++i) {
            const float l = QuickOklabFrom(canvas.pixels[i]).l;
            const float y = std::clamp(l * l * l, 0.0f, 1.0f);
            grey.pixels[i] = {y, y, y};
        }
    });
    if (dither == Dither::NONE || dither == Dither::ORDERED || level <= 0) {
        std::vector<uint8_t> indices(grey.pixels.size());
        for (int y = 0; y < grey.height; ++y)
            for (int x = 0; x < grey.width; ++x) {
                const float threshold =
                    0.5f + (dither == Dither::ORDERED ? BayerOffset(x, y) * level : 0.0f);
                indices[PixelIndex(x, y, grey.width)] = grey.At(x, y).r > threshold;
            }
        return indices;
    }
    std::vector<uint8_t> bits = Diffuse(grey, dither, level, MONOCHROME_ERROR_MARGIN, {}, [](Linear wanted, bool) {
        const bool lit = wanted.r > 0.5f;
        const float v = lit ? 1.0f : 0.0f;
        return std::pair{static_cast<uint8_t>(lit), Linear{v, v, v}};
    });
    // Swaps only: diffusion lit as many pixels as the source's light calls for.
    if (dither == Dither::FLOYD_STEINBERG && level >= 1)
        RefineBlackAndWhite(grey, bits);
    return bits;
}

LinearImage Shown(const std::vector<uint8_t>& indices, int width, int height,
                  const Palette& palette) {
    LinearImage image(width, height);
    for (size_t i = 0; i < indices.size(); ++i) image.pixels[i] = palette.shown[indices[i]];
    return image;
}

}  // namespace convert
