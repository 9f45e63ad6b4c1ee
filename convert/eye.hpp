// How a person sees a picture on the screen: pixels blur together in linear light, then
// colours are compared in Oklab. The refinement after dithering, make's report and the quality
// benchmark all judge pictures by this one model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/image.hpp"
#include "convert/lanes.hpp"

namespace convert {

// The blur: a Gaussian of EYE_SIGMA pixels, cut at EYE_RADIUS. A lone dot among hundreds of
// dark pixels is seen as a faint glow, not as nothing (a 3 x 3 blur is too narrow for that),
// and much wider blurs mistake a lost edge for a fine one.
constexpr float EYE_SIGMA = 1.5f;
constexpr int EYE_RADIUS = 3;
constexpr int EYE_TAPS = 2 * EYE_RADIUS + 1;

// The blur's weights along one line of n pixels whose ends repeat: At(p, q) is the share of
// pixel q in the blurred value at p (0 beyond EYE_RADIUS).
class EyeAxis {
public:
    explicit EyeAxis(int n);
    int Size() const { return n_; }
    float At(int p, int q) const {
        const int k = q - p + EYE_RADIUS;
        return k < 0 || k >= EYE_TAPS ? 0.0f : taps_[static_cast<size_t>(p) * EYE_TAPS + static_cast<size_t>(k)];
    }
    // The weights of pixels p - EYE_RADIUS to p + EYE_RADIUS, those outside the line 0.
    const float* Row(int p) const { return &taps_[static_cast<size_t>(p) * EYE_TAPS]; }

private:
    int n_;
    std::vector<float> taps_;
};

// The picture as the eye blends it, in linear light.
LinearImage Seen(const LinearImage& image);
// The same for a grey picture, one value a pixel in rows of `width`.
std::vector<float> Seen(const std::vector<float>& grey, int width, int height);

// The picture that shows colours[indices[i]] at pixel i, in rows of `width`, as Seen gives it,
// handed over a row at a time without a picture-sized buffer: row(y, values) for every row,
// several rows at once.
void SeenRows(const std::vector<uint8_t>& indices, const std::vector<Linear>& colours, int width,
              int height, const std::function<void(int, const Linear*)>& row);

// Mean Oklab distance between two pictures of one size as the eye sees them: 0 is the same.
double MeanDeltaE(const LinearImage& reference, const LinearImage& result);

// A reference picture as the eye sees it, kept to be held against several results.
class SeenReference {
public:
    explicit SeenReference(const LinearImage& reference);
    // MeanDeltaE(reference, result).
    double MeanDeltaE(const LinearImage& result) const;
    // The same for the picture that shows colours[indices[i]] at pixel i.
    double MeanDeltaE(const std::vector<uint8_t>& indices, const std::vector<Linear>& colours) const;
    // Seen(reference), for whatever else needs it.
    const std::shared_ptr<const LinearImage>& SeenImage() const { return seen_; }

private:
    template <typename Row>
    double MeanDeltaEOf(Row row) const;
    int width_, height_;
    std::shared_ptr<const LinearImage> seen_;
    std::vector<Oklab> lab_;
};

// The Oklab metric near a colour, in linear light: a small change d of the colour moves it
// d' M d squared in Oklab. The refinement weighs its errors by it; very dark colours are
// held at a floor, where the cube root would weigh them without bound.
struct Metric {
    float rr, gg, bb, rg, rb, gb;
    float Of(Linear d) const {
        return rr * d.r * d.r + gg * d.g * d.g + bb * d.b * d.b +
               2 * (rg * d.r * d.g + rb * d.r * d.b + gb * d.g * d.b);
    }
    Linear Times(Linear d) const {
        return {rr * d.r + rg * d.g + rb * d.b, rg * d.r + gg * d.g + gb * d.b,
                rb * d.r + gb * d.g + bb * d.b};
    }
};
Metric MetricAt(Linear colour);
// MetricAt of four colours, a component of each in a lane: figures rr, gg, bb, rg, rb and gb,
// each lane the same figure as MetricAt gives.
void MetricsAt(const Lanes& red, const Lanes& green, const Lanes& blue, Lanes (&figures)[6]);

// What a mean distance looks like to a person: "excellent" (below 0.004), "good" (0.010),
// "fair" (0.025) or "poor", with a few words on what shows.
std::string Verdict(double mean_delta_e);

}  // namespace convert
