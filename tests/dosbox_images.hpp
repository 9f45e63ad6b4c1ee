// Test support: screens between the simulated PC's image type and the DOSBox runner's.
#pragma once

#include "pcsim/image.hpp"
#include "tools/dosbox/dosbox_run.hpp"

namespace testing_support {

inline dosbox::Image ToDosbox(const pcsim::Image& image) {
    dosbox::Image out{image.width, image.height, {}};
    out.rgb.reserve(image.pixels.size() * 3);
    for (const pcsim::Rgb& p : image.pixels) out.rgb.insert(out.rgb.end(), {p.r, p.g, p.b});
    return out;
}

inline pcsim::Image FromDosbox(const dosbox::Image& image) {
    pcsim::Image out(image.width, image.height);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = {image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]};
    return out;
}

}  // namespace testing_support
