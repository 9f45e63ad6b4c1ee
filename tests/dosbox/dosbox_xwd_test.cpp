// Checks that xwd dumps decode to the colours their pixels and masks say, in every layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tools/dosbox/xwd.hpp"

namespace {

constexpr uint32_t LSB_FIRST = 0;
constexpr uint32_t MSB_FIRST = 1;
constexpr uint32_t TRUE_COLOR = 4;
constexpr uint32_t DIRECT_COLOR = 5;
// This value is the first header field, and in an xwd dump the colormap starts that many bytes in.
// It must therefore equal what MakeXwd writes before the colormap: 25 fields of 4 bytes and the
// 8-byte name.
constexpr uint32_t HEADER_BYTES = 100 + 8;  // 25 fields and a window name

struct ColorEntry {
    uint32_t pixel;
    uint16_t red, green, blue;
};

// The tests fill this by position, so the order of the fields matters: {32, LSB_FIRST, 3} sets the
// visual, and a fourth value sets the format. An empty colormap writes an entry count of 0 and no
// entries.
struct Layout {
    uint32_t bits_per_pixel;
    uint32_t byte_order;
    uint32_t visual = TRUE_COLOR;
    uint32_t format = 2;  // ZPixmap
    std::vector<ColorEntry> colormap{};
};

// Header fields and colormap entries go out most significant byte first whatever the layout's
// byte_order, which governs the pixels alone.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutBe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A dump as xwd writes it, with the lines padded to 32 bits and 0xEE in the padding.
std::vector<uint8_t> MakeXwd(const Layout& layout, uint32_t width, uint32_t height,
                             const std::vector<uint32_t>& pixels) {
    const uint32_t bytes_per_pixel = layout.bits_per_pixel / 8;
    // Rounds up to a multiple of 4. Three pixels at 24 bits take 9 bytes and give a line of 12, so
    // 3 are padding; at 32 bits they take 12 and need none.
    const uint32_t line = (width * bytes_per_pixel + 3) / 4 * 4;
    const uint32_t ncolors = static_cast<uint32_t>(layout.colormap.size());
    // Fields are known by position alone, so the order must stay as it is. The three masks put red
    // in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
    const uint32_t fields[25] = {HEADER_BYTES,
                                 7,
                                 layout.format,
                                 24,
                                 width,
                                 height,
                                 0,
                                 layout.byte_order,
                                 32,
                                 layout.byte_order,
                                 32,
                                 layout.bits_per_pixel,
                                 line,
                                 layout.visual,
                                 0xFF0000,
                                 0x00FF00,
                                 0x0000FF,
                                 8,
                                 256,
                                 ncolors,
                                 width,
                                 height,
                                 0,
                                 0,
                                 0};
    std::vector<uint8_t> out;
    for (uint32_t f : fields) PutBe32(out, f);
    // The explicit length keeps the two trailing zeros. Without it the string would end after 6
    // characters and the header would be 2 bytes shorter than it declares.
    for (char c : std::string("DOSBOX\0\0", 8)) out.push_back(static_cast<uint8_t>(c));
    for (const ColorEntry& e : layout.colormap) {
        PutBe32(out, e.pixel);
        PutBe16(out, e.red);
        PutBe16(out, e.green);
        PutBe16(out, e.blue);
        out.push_back(7);  // flags: red, green and blue
        out.push_back(0);
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[y * width + x];
            for (uint32_t b = 0; b < bytes_per_pixel; ++b) {
                // At 24 bits, 0x123456 is written as 12 34 56 with MSB_FIRST (shifts 16, 8, 0) and
                // as 56 34 12 with LSB_FIRST (shifts 0, 8, 16).
                const uint32_t shift =
                    layout.byte_order == MSB_FIRST ? 8 * (bytes_per_pixel - 1 - b) : 8 * b;
                row.push_back(static_cast<uint8_t>(p >> shift));
            }
        }
        // A reader that steps by the pixels' width instead of the line length would take these
        // bytes for colours of the next row.
        row.resize(line, 0xEE);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Distinct bytes in every channel and position, so a swapped byte or channel shows.
const std::vector<uint32_t> PIXELS = {0x123456, 0xABCDEF, 0x010203, 0xFF0080, 0x00FF7F, 0x8899AA};
// PIXELS as red, green, blue triples, row after row with no padding.
const std::vector<uint8_t> RGB = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03,
                                  0xFF, 0x00, 0x80, 0x00, 0xFF, 0x7F, 0x88, 0x99, 0xAA};

TEST(ParseXwd, DecodesEveryPixelLayout) {
    // With a width of 3, only the 24-bit layouts have padding at the end of a line.
    const Layout layouts[] = {{32, LSB_FIRST}, {32, MSB_FIRST}, {24, LSB_FIRST}, {24, MSB_FIRST}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(testing::Message()
                     << layout.bits_per_pixel << " bpp, byte order " << layout.byte_order);
        const dosbox::Image image = dosbox::ParseXwd(MakeXwd(layout, 3, 2, PIXELS));
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.rgb, RGB);
    }
}

TEST(ParseXwd, DirectColorGoesThroughTheColormap) {
    // Channel value v shows as intensity 255 - v: the colormap, not the pixel, decides.
    Layout layout{32, LSB_FIRST, DIRECT_COLOR};
    for (uint32_t v = 0; v < 256; ++v) {
        // Multiplying by 0x101 repeats the byte in both halves of the 16-bit intensity: v = 0x12
        // gives 0xED, stored as 0xEDED.
        const auto shown = static_cast<uint16_t>((255 - v) * 0x101);
        // The pixel holds v in all three channels, so one entry serves each of them. Pixel
        // 0x123456 takes red from entry 0x12, green from 0x34 and blue from 0x56, and shows as ED
        // CB A9.
        layout.colormap.push_back({v << 16 | v << 8 | v, shown, shown, shown});
    }
    const dosbox::Image image = dosbox::ParseXwd(MakeXwd(layout, 3, 2, PIXELS));
    std::vector<uint8_t> inverted;
    for (uint8_t c : RGB) inverted.push_back(static_cast<uint8_t>(255 - c));
    EXPECT_EQ(image.rgb, inverted);
}

TEST(ParseXwd, RejectsDumpsItCannotRead) {
    std::vector<uint8_t> cut = MakeXwd({32, LSB_FIRST}, 3, 2, PIXELS);
    // These lines have no padding, so the byte lost is the unused high byte of the last pixel. No
    // colour is missing; only the length, 131 instead of 132, gives the cut away.
    cut.pop_back();
    // The three built in place are complete dumps, each one layout setting away from the accepted
    // 32-bit case. The last is too short to hold even the 100 bytes of fields.
    const std::vector<uint8_t> bad[] = {
        cut,
        MakeXwd({16, LSB_FIRST}, 3, 2, PIXELS),
        MakeXwd({32, LSB_FIRST, TRUE_COLOR, 1}, 3, 2, PIXELS),  // XYPixmap
        MakeXwd({32, LSB_FIRST, 3}, 3, 2, PIXELS),              // PseudoColor
        std::vector<uint8_t>(40, 0),
    };
    for (const std::vector<uint8_t>& dump : bad) {
        EXPECT_THROW(dosbox::ParseXwd(dump), std::runtime_error);
    }
}

}  // namespace
