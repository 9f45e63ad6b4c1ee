// What the EGA/VGA sends to the monitor, as an RGB picture at the mode's own resolution.
#pragma once

#include <cstddef>  // image.hpp uses size_t

#include "pcsim/image.hpp"

namespace pcsim::vga {

class VgaAdapter;

// Reads the registers for the kind of display (text, 16-colour planar, 256-colour chained,
// packed), its size, start and line offset, then passes each pixel through the attribute
// controller and the DAC (the EGA's rgbRGB on an EGA).
Image RenderScreen(const VgaAdapter& adapter);

}  // namespace pcsim::vga
