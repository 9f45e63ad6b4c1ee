// From a decoded source to the indexed picture a target display shows best.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/dither.hpp"
#include "convert/geometry.hpp"
#include "convert/image.hpp"
#include "convert/target.hpp"

namespace convert {

struct ConversionOptions {
    std::string target = "auto";         // a name from TARGETS, or auto
    int bits = 0;                        // 0: the target's own
    int width = 0, height = 0;           // the picture's size; 0: the target's screen
    std::filesystem::path palette_file;  // a fixed palette, kept in its order
    std::optional<std::vector<uint8_t>> palette_bytes;  // that file's bytes, when already read
    Fit fit = Fit::CONTAIN;
    Scale scale = Scale::AUTO;
    Srgb8 background{0, 0, 0};
    Dither dither = Dither::FLOYD_STEINBERG;
    float dither_level = 1.0f;
    bool measured = true;  // the result's delta_e is worked out (a blur of the whole picture)
};

struct Conversion {
    IndexedPicture picture;  // its bits_per_pixel is what the file stores
    const Target* target = nullptr;
    std::string choice;              // why auto chose the target; empty when it was given
    std::string scaling;             // how nearest-neighbour scaling drew the source, and why
    std::vector<std::string> notes;  // what the display cuts or leaves out, and the like
    int colours_used = 0;
    bool palette_kept = false;  // the source's own palette, or the --palette file's
    bool colours_exact = false;  // every colour of the source and the margins, as they are
    std::optional<double> delta_e;  // MeanDeltaE of the result against the fitted source, when
                                    // measured
};

// Throws Error when the target is unknown or the bits are more or fewer than it takes.
void CheckOptions(const ConversionOptions& options);

// Throws Error for options that contradict the target or each other.
Conversion Convert(const SourceImage& source, const ConversionOptions& options);

}  // namespace convert
