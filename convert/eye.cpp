// The eye's blur, the mean distance it sees and the Oklab metric near a colour.
#include "convert/eye.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#include "convert/lanes.hpp"
#include "convert/parallel.hpp"

namespace convert {

namespace {

// The linear-light cone response below which the metric no longer grows: about sRGB 12.
constexpr float DARK_FLOOR = 0.004f;

// The blur's weights from -EYE_RADIUS to EYE_RADIUS, summing to 1: worked out once.
const std::array<float, EYE_TAPS>& Kernel() {
    static const std::array<float, EYE_TAPS> kernel = [] {
        std::array<float, EYE_TAPS> k{};
        float sum = 0;
        for (int d = -EYE_RADIUS; d <= EYE_RADIUS; ++d)
            sum += k[static_cast<size_t>(d + EYE_RADIUS)] = std::exp(
                -0.5f * static_cast<float>(d) * static_cast<float>(d) / (EYE_SIGMA * EYE_SIGMA));
        for (float& w : k) w /= sum;
        return k;
    }();
    return kernel;
}

}  // namespace

EyeAxis::EyeAxis(int n) : n_(n), taps_(static_cast<size_t>(std::max(n, 0)) * EYE_TAPS, 0.0f) {
    const std::array<float, EYE_TAPS>& kernel = Kernel();
    for (int p = 0; p < n; ++p)
        for (int d = -EYE_RADIUS; d <= EYE_RADIUS; ++d) {
            const int q = std::clamp(p + d, 0, n - 1);
            taps_[static_cast<size_t>(p) * EYE_TAPS + static_cast<size_t>(q - p + EYE_RADIUS)] +=
                kernel[static_cast<size_t>(d + EYE_RADIUS)];
        }
}

namespace {

void AddWeighted(Linear& sum, const Linear& p, float w) { sum.r += p.r * w, sum.g += p.g * w, sum.b += p.b * w; }
void AddWeighted(float& sum, float p, float w) { sum += p * w; }

// The number of floats in a value: a colour's components lie side by side, and a row is
// worked as one line of floats, several pixels at a time.
template <typename T>
constexpr size_t FLOATS = sizeof(T) / sizeof(float);
static_assert(FLOATS<Linear> == 3 && std::is_standard_layout_v<Linear>);

template <typename T>
const float* Floats(const T* p) { return reinterpret_cast<const float*>(p); }
template <typename T>
float* Floats(T* p) { return reinterpret_cast<float*>(p); }

// out[f] = the sum of from[k][f] * w[k] over the `count` lines, added in order from zero, for f
// from first to end, LANES at a time: each sum is held in a register until it is whole.
void WeightedSumOfLines(float* out, const float* const* from, const float* w, int count, size_t first,
                        size_t end) {
    size_t f = first;
    for (; f + LANES <= end; f += LANES) {
        Lanes sum{};
        for (int k = 0; k < count; ++k) sum += Load(from[k] + f) * w[k];
        Store(out + f, sum);
    }
    for (; f < end; ++f) {
        float sum = 0;
        for (int k = 0; k < count; ++k) sum += from[k][f] * w[k];
        out[f] = sum;
    }
}

// The blur of a picture of `width` x `height` values, along the rows and then down the
// columns. Every sum adds its taps in order from zero, the same figures pixel by pixel as one
// tap after another, however the rows are shared out.
// The rows are blurred in blocks of BLOCK_BANDS bands side by side, each block along the rows
// it reaches (its own and EYE_RADIUS either side) into a buffer of its own, then down: no
// picture-sized buffer is needed between the passes.
constexpr int BLOCK_BANDS = 4;

// row(y, line) is row y of the picture: a pointer to its values, or to `line` once filled;
// out(y) where its blur goes, and done(y) is called once it is there.
template <typename T, typename Row, typename Out, typename Done>
void Blur(int width, int height, Row row, Out out, Done done) {
    constexpr size_t F = FLOATS<T>;
    if (width <= 0 || height <= 0) return;
    const EyeAxis across(width), down(height);
    const std::array<float, EYE_TAPS>& kernel = Kernel();
    // Away from the ends of a row every pixel has the kernel's weights.
    const int inner_first = std::min(EYE_RADIUS, width), inner_end = std::max(width - EYE_RADIUS, inner_first);
    const size_t line = static_cast<size_t>(width) * F;
    const int block_rows = BLOCK_BANDS * PARALLEL_BAND_ROWS;
    ForEachIndex((height + block_rows - 1) / block_rows, [&](int block) {
        const int first = block * block_rows, end = std::min(first + block_rows, height);
        const int top = std::max(first - EYE_RADIUS, 0), bottom = std::min(end + EYE_RADIUS, height);
        std::vector<T> rows(static_cast<size_t>(bottom - top) * static_cast<size_t>(width)), input(static_cast<size_t>(width));
        for (int y = top; y < bottom; ++y) {
            const T* image = row(y, input.data());
            T* blurred = &rows[PixelIndex(0, y - top, width)];
            auto edge = [&](int x) {
                const float* w = across.Row(x);
                T sum{};
                for (int k = 0; k < EYE_TAPS; ++k) {
                    if (w[k] == 0) continue;
                    AddWeighted(sum, image[x - EYE_RADIUS + k], w[k]);
                }
                blurred[x] = sum;
            };
            for (int x = 0; x < inner_first; ++x) edge(x);
            for (int x = inner_end; x < width; ++x) edge(x);
            const float* in = Floats(image);
            float* o = Floats(blurred);
            const size_t from = static_cast<size_t>(inner_first) * F, to = static_cast<size_t>(inner_end) * F;
            const float* taps[EYE_TAPS];
            for (int k = 0; k < EYE_TAPS; ++k) taps[k] = in + (k - EYE_RADIUS) * static_cast<std::ptrdiff_t>(F);
            WeightedSumOfLines(o, taps, kernel.data(), EYE_TAPS, from, to);
        }
        for (int y = first; y < end; ++y) {
            const float* w = down.Row(y);
            // The rows of weight 0 (beyond the picture's edges) are left out.
            const float* taps[EYE_TAPS];
            float weights[EYE_TAPS];
            int count = 0;
            for (int k = 0; k < EYE_TAPS; ++k)
                if (w[k] != 0)
                    taps[count] = Floats(&rows[PixelIndex(0, y - EYE_RADIUS + k - top, width)]), weights[count++] = w[k];
            WeightedSumOfLines(Floats(out(y)), taps, weights, count, 0, line);
            done(y);
        }
    });
}

// The blur of the picture whose rows row(y, line) gives (as Blur), handed over a row at a time:
// seen(y, values), rows of one band in order on one thread.
template <typename Row, typename Seen>
void BlurRowByRow(int width, int height, Row row, Seen seen) {
    std::vector<std::vector<Linear>> lines(static_cast<size_t>(BandCount(height)));
    Blur<Linear>(
        width, height, row,
        [&](int y) {
            std::vector<Linear>& line = lines[static_cast<size_t>(y / PARALLEL_BAND_ROWS)];
            line.resize(static_cast<size_t>(width));
            return line.data();
        },
        [&](int y) { seen(y, static_cast<const Linear*>(lines[static_cast<size_t>(y / PARALLEL_BAND_ROWS)].data())); });
}

// Row y of the picture that shows colours[indices[i]] at pixel i, written into line.
auto IndexedRows(const std::vector<uint8_t>& indices, const std::vector<Linear>& colours, int width) {
    return [&indices, &colours, width](int y, Linear* line) {
        const uint8_t* at = &indices[PixelIndex(0, y, width)];
        for (int x = 0; x < width; ++x) line[x] = colours[at[x]];
        return static_cast<const Linear*>(line);
    };
}

template <typename T>
std::vector<T> Blurred(const std::vector<T>& image, int width, int height) {
    std::vector<T> seen(image.size());
    Blur<T>(
        width, height, [&](int y, T*) { return &image[PixelIndex(0, y, width)]; },
        [&](int y) { return &seen[PixelIndex(0, y, width)]; }, [](int) {});
    return seen;
}

}  // namespace

LinearImage Seen(const LinearImage& image) {
    LinearImage seen;
    seen.width = image.width, seen.height = image.height;
    seen.pixels = Blurred(image.pixels, image.width, image.height);
    return seen;
}

std::vector<float> Seen(const std::vector<float>& grey, int width, int height) {
    return Blurred(grey, width, height);
}

SeenReference::SeenReference(const LinearImage& reference)
    : width_(reference.width),
      height_(reference.height),
      seen_(std::make_shared<const LinearImage>(convert::Seen(reference))),
      lab_(reference.pixels.size()) {
    ForEachRow(height_, [&](int y) {
        const Linear* seen = &seen_->pixels[PixelIndex(0, y, width_)];
        Oklab* lab = &lab_[PixelIndex(0, y, width_)];
        int x = 0;
        for (; x + LANES <= width_; x += LANES) {
            const OklabLanes four = QuickOklabFrom(seen + x);
            for (int l = 0; l < LANES; ++l) lab[x + l] = {four.l[l], four.a[l], four.b[l]};
        }
        for (; x < width_; ++x) lab[x] = QuickOklabFrom(seen[x]);
    });
}

template <typename Row>
double SeenReference::MeanDeltaEOf(Row row) const {
    // Summed band by band, then the bands in order: the same figure on any number of threads.
    // A band's rows are blurred by one thread, in order, each into the band's line.
    std::vector<double> band_total(static_cast<size_t>(BandCount(height_)), 0.0);
    BlurRowByRow(width_, height_, row, [&](int y, const Linear* seen) {
        const size_t band = static_cast<size_t>(y / PARALLEL_BAND_ROWS);
        const Oklab* lab = &lab_[PixelIndex(0, y, width_)];
        double total = band_total[band];
        // Four pixels at a time, each through the same steps as on its own, added in order.
        int x = 0;
        for (; x + LANES <= width_; x += LANES) {
            const OklabLanes four = QuickOklabFrom(seen + x);
            const Lanes dl = Lanes{lab[x].l, lab[x + 1].l, lab[x + 2].l, lab[x + 3].l} - four.l,
                        da = Lanes{lab[x].a, lab[x + 1].a, lab[x + 2].a, lab[x + 3].a} - four.a,
                        db = Lanes{lab[x].b, lab[x + 1].b, lab[x + 2].b, lab[x + 3].b} - four.b;
            const Lanes squared = dl * dl + da * da + db * db;
            for (int l = 0; l < LANES; ++l) total += std::sqrt(squared[l]);
        }
        for (; x < width_; ++x) total += std::sqrt(DistanceSquared(lab[x], QuickOklabFrom(seen[x])));
        band_total[band] = total;
    });
    double total = 0;
    for (double t : band_total) total += t;
    return total / static_cast<double>(std::max<size_t>(lab_.size(), 1));
}

double SeenReference::MeanDeltaE(const LinearImage& result) const {
    return MeanDeltaEOf([&](int y, Linear*) { return &result.pixels[PixelIndex(0, y, width_)]; });
}

double SeenReference::MeanDeltaE(const std::vector<uint8_t>& indices, const std::vector<Linear>& colours) const {
    return MeanDeltaEOf(IndexedRows(indices, colours, width_));
}

void SeenRows(const std::vector<uint8_t>& indices, const std::vector<Linear>& colours, int width,
              int height, const std::function<void(int, const Linear*)>& row) {
    BlurRowByRow(width, height, IndexedRows(indices, colours, width), row);
}

double MeanDeltaE(const LinearImage& reference, const LinearImage& result) {
    return SeenReference(reference).MeanDeltaE(result);
}

Metric MetricAt(Linear c) {
    // The Jacobian of Oklab: LAB_FROM_ROOTS, times the cube roots' slopes, times
    // LMS_FROM_LINEAR. The three cone responses go side by side in lanes, and so do the three
    // columns of each of the Jacobian's rows; each figure goes through the same steps as on
    // its own.
    constexpr auto& M = LMS_FROM_LINEAR;
    const Lanes column[3] = {{M[0][0], M[1][0], M[2][0], 0},
                             {M[0][1], M[1][1], M[2][1], 0},
                             {M[0][2], M[1][2], M[2][2], 0}};
    const Lanes row[3] = {{M[0][0], M[0][1], M[0][2], 0},
                          {M[1][0], M[1][1], M[1][2], 0},
                          {M[2][0], M[2][1], M[2][2], 0}};
    Lanes v = column[0] * c.r + column[1] * c.g + column[2] * c.b;
    v = v < DARK_FLOOR ? Lanes{} + DARK_FLOOR : v;
    // The cube root from the float's bits and one Newton step: a weight needs no more.
    Lanes r = std::bit_cast<Lanes>(std::bit_cast<LaneBits>(v) / 3u + 709921077u);
    r = (2 * r + v / (r * r)) / 3;
    const Lanes slope = 1.0f / (3.0f * r * r);
    Lanes j[3];
    for (int k = 0; k < 3; ++k) {
        j[k] = Lanes{};
        for (int i = 0; i < 3; ++i) j[k] += LAB_FROM_ROOTS[k][i] * slope[i] * row[i];
    }
    auto dot = [&j](int p, int q) { return j[0][p] * j[0][q] + j[1][p] * j[1][q] + j[2][p] * j[2][q]; };
    return {dot(0, 0), dot(1, 1), dot(2, 2), dot(0, 1), dot(0, 2), dot(1, 2)};
}

void MetricsAt(const Lanes& red, const Lanes& green, const Lanes& blue, Lanes (&figures)[6]) {
    // MetricAt's steps, in the same order, with a colour in each lane.
    constexpr auto& M = LMS_FROM_LINEAR;
    Lanes slope[3];
    for (int i = 0; i < 3; ++i) {
        Lanes v = M[i][0] * red + M[i][1] * green + M[i][2] * blue;
        v = v < DARK_FLOOR ? Lanes{} + DARK_FLOOR : v;
        Lanes r = std::bit_cast<Lanes>(std::bit_cast<LaneBits>(v) / 3u + 709921077u);
        r = (2 * r + v / (r * r)) / 3;
        slope[i] = 1.0f / (3.0f * r * r);
    }
    Lanes j[3][3];
    for (int k = 0; k < 3; ++k)
        for (int p = 0; p < 3; ++p) {
            j[k][p] = Lanes{};
            for (int i = 0; i < 3; ++i) j[k][p] += LAB_FROM_ROOTS[k][i] * slope[i] * M[i][p];
        }
    auto dot = [&j](int p, int q) { return j[0][p] * j[0][q] + j[1][p] * j[1][q] + j[2][p] * j[2][q]; };
    figures[0] = dot(0, 0), figures[1] = dot(1, 1), figures[2] = dot(2, 2);
    figures[3] = dot(0, 1), figures[4] = dot(0, 2), figures[5] = dot(1, 2);
}

std::string Verdict(double d) {
    // Oklab distances of about 0.02 between flat colours are just seen side by side; the mean
    // after the blur is smaller, as most of a picture comes close.
    if (d < 0.004) return "excellent: hard to tell from the source at a normal distance";
    if (d < 0.010) return "good: close to the source, with a fine grain in smooth parts";
    if (d < 0.025) return "fair: grain and shifted colours show in places";
    return "poor: the dithering or the lost colours stand out";
}

}  // namespace convert
