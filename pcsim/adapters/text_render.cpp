// Character-cell rendering of text modes.
#include "pcsim/adapters/text_render.hpp"

namespace pcsim {

// Draws text cells as solid blocks of colour, without glyph shapes. The cell callback supplies a
// word with the character in its low byte and the attribute in its high byte, and the colour
// callback turns an index into RGB. RenderTextBuffer only adapts raw memory to the cell callback.
Image RenderTextCells(int columns, int rows, int cell_height,
                      const std::function<uint16_t(int, int)>& cell,
                      const std::function<Rgb(uint8_t)>& colour) {
    Image image(columns * 8, rows * cell_height);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            uint16_t word = cell(column, row);
            uint8_t character = static_cast<uint8_t>(word);
            uint8_t attribute = static_cast<uint8_t>(word >> 8);
            bool visible = character != 0x00 && character != 0x20;
            // One colour fills the whole cell: attribute 0x1E gives index 14 under a visible
            // character and 1 under a blank. Attribute bit 7 affects neither.
            Rgb shown = colour(visible ? (attribute & 0x0F) : (attribute >> 4 & 0x07));
            for (int y = 0; y < cell_height; ++y)
                for (int x = 0; x < 8; ++x) image.At(column * 8 + x, row * cell_height + y) = shown;
        }
    }
    return image;
}

Image RenderTextBuffer(std::span<const uint8_t> memory, int cell_height,
                       const std::function<Rgb(uint8_t)>& colour) {
    constexpr int COLUMNS = 80;
    return RenderTextCells(
        COLUMNS, 25, cell_height,
        [memory](int column, int row) {
            // Column 5 of row 1 starts at (80 + 5) * 2 = 170; memory must hold at least 4000
            // bytes.
            const size_t at = static_cast<size_t>(row * COLUMNS + column) * 2;
            return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
        },
        colour);
}

Rgb TextColour(uint8_t index) {
    static constexpr Rgb COLOURS[16] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    return COLOURS[index & 0x0F];
}

}  // namespace pcsim
