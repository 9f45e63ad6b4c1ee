// The eye's blur, the mean distance it sees and the Oklab metric near a colour.
#include "convert/eye.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <cstring>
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

// out[f] += from[f] * w for f from first to end, LANES at a time.
void AddWeightedLine(float* out, const float* from, float w, size_t first, size_t end) {
    size_t f = first;
    for (; f + LANES <= end; f += LANES) Store(out + f, Load(out + f) + Load(from + f) * w);
    for (; f < end; ++f) out[f] += from[f] * w;
}

// The blur of values in rows of `width`, along the rows and then down the columns. Every sum
// adds its taps in order from zero, the same figures pixel by pixel as one tap after another.
template <typename T>
std::vector<T> Blurred(const std::vector<T>& image, int width, int height) {
    constexpr size_t F = FLOATS<T>;
    const EyeAxis across(width), down(height);
    const std::array<float, EYE_TAPS>& kernel = Kernel();
    std::vector<T> rows(image.size()), seen(image.size());
    if (image.empty()) return seen;
    // Away from the ends of a row every pixel has the kernel's weights.
    const int inner_first = std::min(EYE_RADIUS, width), inner_end = std::max(width - EYE_RADIUS, inner_first);
    ForEachRow(height, [&](int y) {
        auto edge = [&](int x) {
            const float* w = across.Row(x);
            T sum{};
            for (int k = 0; k < EYE_TAPS; ++k) {
                const int q = x - EYE_RADIUS + k;
                if (w[k] == 0) continue;
                AddWeighted(sum, image[PixelIndex(q, y, width)], w[k]);
            }
            rows[PixelIndex(x, y, width)] = sum;
        };
        for (int x = 0; x < inner_first; ++x) edge(x);
        for (int x = inner_end; x < width; ++x) edge(x);
        const float* in = Floats(&image[PixelIndex(0, y, width)]);
        float* out = Floats(&rows[PixelIndex(0, y, width)]);
        const size_t first = static_cast<size_t>(inner_first) * F, end = static_cast<size_t>(inner_end) * F;
        std::fill(out + first, out + end, 0.0f);
        for (int k = 0; k < EYE_TAPS; ++k) {
            const float wk = kernel[static_cast<size_t>(k)];
            AddWeightedLine(out, in + (k - EYE_RADIUS) * static_cast<std::ptrdiff_t>(F), wk, first, end);
        }
    });
    const size_t line = static_cast<size_t>(width) * F;
    ForEachRow(height, [&](int y) {
        const float* w = down.Row(y);
        float* out = Floats(&seen[PixelIndex(0, y, width)]);
        std::fill(out, out + line, 0.0f);
        for (int k = 0; k < EYE_TAPS; ++k) {
            if (w[k] == 0) continue;
            const float wk = w[k];
            AddWeightedLine(out, Floats(&rows[PixelIndex(0, y - EYE_RADIUS + k, width)]), wk, 0, line);
        }
    });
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
    : width_(reference.width), height_(reference.height), lab_(reference.pixels.size()) {
    const LinearImage seen = Seen(reference);
    ForEachRow(height_, [&](int y) {
        for (size_t i = PixelIndex(0, y, width_); i < PixelIndex(0, y + 1, width_); ++i)
            lab_[i] = QuickOklabFrom(seen.pixels[i]);
    });
}

double SeenReference::MeanDeltaE(const LinearImage& result) const {
    const LinearImage seen = Seen(result);
    // Summed band by band, then the bands in order: the same figure on any number of threads.
    std::vector<double> band_total(static_cast<size_t>(BandCount(height_)), 0.0);
    ForEachBand(height_, [&](int band, int first, int end) {
        double total = 0;
        for (size_t i = PixelIndex(0, first, width_); i < PixelIndex(0, end, width_); ++i)
            total += std::sqrt(DistanceSquared(lab_[i], QuickOklabFrom(seen.pixels[i])));
        band_total[static_cast<size_t>(band)] = total;
    });
    double total = 0;
    for (double t : band_total) total += t;
    return total / static_cast<double>(std::max<size_t>(lab_.size(), 1));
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

std::string Verdict(double d) {
    // Oklab distances of about 0.02 between flat colours are just seen side by side; the mean
    // after the blur is smaller, as most of a picture comes close.
    if (d < 0.004) return "excellent: hard to tell from the source at a normal distance";
    if (d < 0.010) return "good: close to the source, with a fine grain in smooth parts";
    if (d < 0.025) return "fair: grain and shifted colours show in places";
    return "poor: the dithering or the lost colours stand out";
}

}  // namespace convert
