// Decodes xwd's dump format: a big-endian header, the colormap, then the pixel rows.
#include "tools/dosbox/xwd.hpp"

#include <array>
#include <bit>
#include <stdexcept>
#include <string>

namespace dosbox {
namespace {

// Positions of the 32-bit fields in the dump header.
enum HeaderField : size_t {
    // Each value counts 32-bit words, not bytes, so a field is read at four times its value:
    // FIELD_NCOLORS = 19 is at byte 76.
    FIELD_HEADER_SIZE = 0,
    FIELD_FILE_VERSION = 1,
    FIELD_PIXMAP_FORMAT = 2,
    FIELD_PIXMAP_WIDTH = 4,
    FIELD_PIXMAP_HEIGHT = 5,
    FIELD_BYTE_ORDER = 7,
    FIELD_BITS_PER_PIXEL = 11,
    FIELD_BYTES_PER_LINE = 12,
    FIELD_VISUAL_CLASS = 13,
    FIELD_RED_MASK = 14,
    FIELD_GREEN_MASK = 15,
    FIELD_BLUE_MASK = 16,
    FIELD_NCOLORS = 19,
    // A count rather than a field: 25 words make the 100 bytes that must be present before any of
    // them is read.
    HEADER_FIELDS = 25,
};

constexpr uint32_t XWD_VERSION = 7;
constexpr uint32_t Z_PIXMAP = 2;
constexpr uint32_t MSB_FIRST = 1;
constexpr uint32_t TRUE_COLOR = 4;
constexpr uint32_t DIRECT_COLOR = 5;
constexpr size_t COLOR_ENTRY_SIZE = 12;  // pixel (32 bits), red, green, blue (16 bits), flags, pad
// Bounds the picture ParseXwd allocates: 16384 x 16384 pixels of 3 bytes are 768 MiB. It also
// keeps both sides well within the int that Image takes.
constexpr uint32_t MAX_SIDE = 16384;

// Does no bounds check of its own: the caller must know that at + 3 is inside the dump. ParseXwd's
// size checks settle that before each use.
uint32_t Be32(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

uint16_t Be16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error("xwd dump: " + why); }

// Turns one colour channel of a pixel into 8 bits. DirectColor pixels index the colormap per
// channel; TrueColor channels are the intensity itself.
class Channel {
public:
    explicit Channel(uint32_t mask) : mask_(mask), shift_(std::countr_zero(mask)) {
        const uint32_t top = mask >> shift_;
        // A run of ones plus one shares no bit with the run: 0xFF & 0x100 is 0, but a mask with a
        // gap such as 101 gives 101 & 110 = 100 and is refused. The 16-bit limit keeps value * 255
        // in Decode within 32 bits.
        if (mask == 0 || (top & (top + 1)) != 0 || top > 0xFFFF) Fail("bad colour mask");
        max_ = top;
    }

    void SetFromColormap(uint32_t pixel, uint16_t intensity) {
        const uint32_t index = (pixel & mask_) >> shift_;
        // The table covers channels of up to 8 bits. Entries above index 255 are dropped, and
        // Decode scales such values linearly instead.
        if (index < lookup_.size()) {
            lookup_[index] = static_cast<uint8_t>(intensity >> 8);
            known_[index] = true;
        }
    }

    uint8_t Decode(uint32_t pixel) const {
        const uint32_t value = (pixel & mask_) >> shift_;
        // known_ tells an entry set to intensity 0 from one the colormap did not give. For
        // TrueColor nothing is set, so each value goes on to the scaling below.
        if (value < lookup_.size() && known_[value]) return lookup_[value];
        // Scales 0..max_ to 0..255, adding half the divisor to round to nearest. In a 5-bit
        // channel 16 becomes (4080 + 15) / 31 = 132, and 31 becomes 255.
        return static_cast<uint8_t>((value * 255 + max_ / 2) / max_);
    }

private:
    uint32_t mask_;
    int shift_;
    uint32_t max_ = 0;
    std::array<uint8_t, 256> lookup_{};
    std::array<bool, 256> known_{};
};

}  // namespace

Image ParseXwd(std::span<const uint8_t> dump) {
    if (dump.size() < HEADER_FIELDS * 4) Fail("shorter than its header");
    std::array<uint32_t, HEADER_FIELDS> h;
    for (size_t i = 0; i < HEADER_FIELDS; ++i) h[i] = Be32(dump, i * 4);

    if (h[FIELD_FILE_VERSION] != XWD_VERSION)
        Fail("version " + std::to_string(h[FIELD_FILE_VERSION]));
    if (h[FIELD_PIXMAP_FORMAT] != Z_PIXMAP) Fail("not a ZPixmap");
    const uint32_t bpp = h[FIELD_BITS_PER_PIXEL];
    if (bpp != 24 && bpp != 32) Fail(std::to_string(bpp) + " bits per pixel");
    const uint32_t visual = h[FIELD_VISUAL_CLASS];
    if (visual != TRUE_COLOR && visual != DIRECT_COLOR) Fail("not a true or direct colour visual");
    const uint32_t width = h[FIELD_PIXMAP_WIDTH], height = h[FIELD_PIXMAP_HEIGHT];
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) Fail("bad size");
    const uint32_t bytes_per_pixel = bpp / 8;
    const uint64_t line = h[FIELD_BYTES_PER_LINE];
    if (line < uint64_t{width} * bytes_per_pixel) Fail("lines shorter than the width");
    if (h[FIELD_HEADER_SIZE] < HEADER_FIELDS * 4) Fail("header size too small");

    // The stated header size may exceed the 100 fixed bytes, since xwd puts the window's name
    // after them, so the colormap is found from this field.
    const uint64_t colormap_at = h[FIELD_HEADER_SIZE];
    const uint64_t pixels_at = colormap_at + uint64_t{h[FIELD_NCOLORS]} * COLOR_ENTRY_SIZE;
    // The sums are 64-bit, so no 32-bit header value can wrap them. This one check covers the
    // colormap and pixel reads below.
    if (pixels_at + line * height > dump.size()) Fail("cut off");

    Channel red(h[FIELD_RED_MASK]), green(h[FIELD_GREEN_MASK]), blue(h[FIELD_BLUE_MASK]);
    if (visual == DIRECT_COLOR) {
        for (uint64_t at = colormap_at; at < pixels_at; at += COLOR_ENTRY_SIZE) {
            const uint32_t pixel = Be32(dump, at);
            red.SetFromColormap(pixel, Be16(dump, at + 4));
            green.SetFromColormap(pixel, Be16(dump, at + 6));
            blue.SetFromColormap(pixel, Be16(dump, at + 8));
        }
    }

    const bool msb_first = h[FIELD_BYTE_ORDER] == MSB_FIRST;
    Image image{static_cast<int>(width), static_cast<int>(height), {}};
    image.rgb.resize(size_t{width} * height * 3);
    uint8_t* out = image.rgb.data();
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts from its own offset because a line may be longer than its pixels: the
        // padding is skipped.
        const uint8_t* p = dump.data() + pixels_at + y * line;
        for (uint32_t x = 0; x < width; ++x, p += bytes_per_pixel) {
            uint32_t pixel = 0;
            for (uint32_t b = 0; b < bytes_per_pixel; ++b) {
                // Takes the most significant byte first in either order. With 32 bits and the low
                // byte first, bytes 33 22 11 00 (hex) are read backwards and give 0x00112233.
                const uint32_t byte = msb_first ? p[b] : p[bytes_per_pixel - 1 - b];
                pixel = pixel << 8 | byte;
            }
            *out++ = red.Decode(pixel);
            *out++ = green.Decode(pixel);
            *out++ = blue.Decode(pixel);
        }
    }
    return image;
}

}  // namespace dosbox
