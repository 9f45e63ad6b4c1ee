// How the stored rows hold pixels, by bits per pixel: the rule shared by writer and viewer.
#pragma once

#include <stdint.h>

namespace picture {

enum class PixelLayout : uint8_t { MONOCHROME, PLANAR, BYTE_PER_PIXEL };

// 1 is monochrome, more than 4 one byte per pixel; everything else is stored in bit planes.
constexpr PixelLayout LayoutOf(int16_t bits_per_pixel) {
    if (bits_per_pixel == 1) return PixelLayout::MONOCHROME;
    if (bits_per_pixel <= 4) return PixelLayout::PLANAR;
    return PixelLayout::BYTE_PER_PIXEL;
}

constexpr bool IsPlanar(int16_t bits_per_pixel) {
    return bits_per_pixel != 1 && bits_per_pixel <= 4;
}

// Bytes in one plane row of a planar picture: eight pixels a byte, whatever bytes per row says.
// In 16 bits, as the viewer computes it: every width from 1 to 32767 fits.
constexpr uint16_t PlaneRowLength(int16_t width) {
    return static_cast<uint16_t>(static_cast<uint16_t>(width + 7) >> 3);
}

// The bytes-per-row value for a picture of this width: one byte a pixel above 4 bits per
// pixel, else eight pixels a byte (planar pictures ignore the field; it holds the plane row).
constexpr int BytesPerRow(int width, int bits_per_pixel) {
    return bits_per_pixel > 4 ? width : (width + 7) / 8;
}

static_assert(LayoutOf(4) == PixelLayout::PLANAR && IsPlanar(4));
static_assert(LayoutOf(5) == PixelLayout::BYTE_PER_PIXEL && !IsPlanar(5));
static_assert(PlaneRowLength(32767) == 4096);

}  // namespace picture
