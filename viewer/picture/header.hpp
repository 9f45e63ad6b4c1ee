// The viewer's access to the picture header and palette in its own load image.
#pragma once

#include "contract/load_image.hpp"
#include "contract/pixel_layout.hpp"
#include "contract/run_length.hpp"
#include "platform/pc.hpp"

namespace picture {

inline PictureHeader& Header() { return *reinterpret_cast<PictureHeader*>(pc::HeaderArea()); }
inline const uint8_t* Palette() { return pc::PicturePalette(); }

}  // namespace picture
