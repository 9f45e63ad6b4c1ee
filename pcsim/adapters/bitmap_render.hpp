// One-bit graphics screens of the CGA and the Hercules card: lines of bytes, leftmost pixel in
// bit 7, each line where the card's interleave puts it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "pcsim/image.hpp"

namespace pcsim {

// A width x height screen from memory; line_start(y) is the offset of line y's first byte.
Image RenderOneBitLines(int width, int height, std::span<const uint8_t> memory,
                        const std::function<size_t(int y)>& line_start, Rgb lit);

}  // namespace pcsim
