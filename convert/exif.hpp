// The orientation a JPEG's EXIF data gives, and turning a picture upright by it.
#pragma once

#include <cstdint>
#include <span>

#include "convert/image.hpp"

namespace convert {

// The EXIF Orientation tag (1 to 8) of a JPEG file's APP1 segment; 1 (as stored) when the file
// has none or it cannot be read. Every read is bounds-checked.
int JpegOrientation(std::span<const uint8_t> jpeg);

// Turns the picture in place as a viewer shows it for that orientation: 2 mirrored, 3 turned
// 180 degrees, 4 flipped, 5 transposed, 6 turned 90 degrees clockwise, 7 transversed, 8 turned
// 90 degrees anticlockwise; 1 and anything else leave it as it is. Needs no second picture.
void Orient(SourceImage& image, int orientation);

}  // namespace convert
