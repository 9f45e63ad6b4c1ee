// The viewer's access to the picture header and palette in its own load image.
#pragma once

#include "picture/layout.hpp"
#include "platform/pc.hpp"

namespace picture {

inline PictureHeader& Header() { return *reinterpret_cast<PictureHeader*>(pc::HeaderArea()); }
inline const uint8_t* Palette() { return pc::PicturePalette(); }

// A picture whose bits per pixel is neither 1 nor above 4 is stored in bit planes.
inline bool IsPlanar(int16_t bits_per_pixel) { return bits_per_pixel != 1 && bits_per_pixel <= 4; }

}  // namespace picture
