// Text modes render as plain character cells: the viewer's texts are captured from DOS anyway.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "pcsim/image.hpp"

namespace pcsim {

// A columns x rows screen of 8 x cell_height cells; a cell whose character is neither blank
// nor NUL is drawn as a filled block in its foreground colour, over its background colour.
Image RenderTextCells(int columns, int rows, int cell_height,
                      const std::function<uint16_t(int column, int row)>& cell,
                      const std::function<Rgb(uint8_t colour)>& colour);

// The CGA's 80 x 25 screens: the cells one after another from offset 0 of memory, each a
// character byte and an attribute byte.
Image RenderTextBuffer(std::span<const uint8_t> memory, int cell_height,
                       const std::function<Rgb(uint8_t colour)>& colour);

// The sixteen colours of the IBM text palette as a VGA shows them.
Rgb TextColour(uint8_t index);

}  // namespace pcsim
