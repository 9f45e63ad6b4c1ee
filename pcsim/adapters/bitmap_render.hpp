// One-bit graphics screens of the CGA and the Hercules card: lines of bytes, leftmost pixel in
// bit 7, each line where the card's interleave puts it.
#pragma once

#include <cstdint>
#include <functional>

#include "pcsim/image.hpp"

namespace pcsim {

// A width x height screen; byte_at(y, i) is byte i of line y, as the card fetches it.
Image RenderOneBitLines(int width, int height, const std::function<uint8_t(int y, int i)>& byte_at,
                        Rgb lit);

}  // namespace pcsim
