// One-bit graphics screens, eight pixels a byte.
#include "pcsim/adapters/bitmap_render.hpp"

namespace pcsim {

Image RenderOneBitLines(int width, int height, std::span<const uint8_t> memory,
                        const std::function<size_t(int y)>& line_start, Rgb lit) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        const size_t line = line_start(y);
        for (int x = 0; x < width; ++x)
            if (memory[line + x / 8] & (0x80 >> (x % 8))) image.At(x, y) = lit;
    }
    return image;
}

}  // namespace pcsim
