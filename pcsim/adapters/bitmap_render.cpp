// One-bit graphics screens, eight pixels a byte.
#include "pcsim/adapters/bitmap_render.hpp"

namespace pcsim {

// Clear bits paint nothing, so those pixels keep the colour a new Image starts with. A width that
// is no multiple of 8 leaves its last pixels unfetched.
Image RenderOneBitLines(int width, int height, const std::function<uint8_t(int y, int i)>& byte_at,
                        Rgb lit) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width / 8; ++i) {
            const uint8_t bits = byte_at(y, i);
            // Byte 2 holding 0x81 lights pixels 16 and 23.
            for (int bit = 0; bit < 8; ++bit)
                if (bits & (0x80 >> bit)) image.At(i * 8 + bit, y) = lit;
        }
    }
    return image;
}

}  // namespace pcsim
