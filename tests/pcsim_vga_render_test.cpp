// What the screen shows: pixel values through the palette registers, colour select and the
// DAC (the EGA's rgbRGB on an EGA), per mode family, as the registers say. Expected colours
// come from the documented colour rules, not from the renderer.
#include <gtest/gtest.h>

#include "pcsim_vga_support.hpp"

namespace {

using pcsim::DisplayKind;
using pcsim::Rgb;
using vga_testing::Card;
using vga_testing::Colour;

constexpr uint16_t SEQUENCER = 0x3C4;
constexpr uint8_t MAP_MASK = 0x02;
constexpr uint16_t ATTRIBUTE = 0x3C0;
constexpr uint16_t STATUS_COLOUR = 0x3DA;
constexpr uint16_t PEL_MASK = 0x3C6;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;

// The sixteen colours of the default palette as the monitor shows them.
constexpr uint32_t DEFAULT_16[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Pixels 0-15 in the first 16 pixels of line `line`, one plane at a time under the map mask.
void DrawSixteenValues(Card& card, uint32_t line_offset) {
    for (uint8_t plane = 0; plane < 4; ++plane) {
        card.OutIndexed(SEQUENCER, MAP_MASK, static_cast<uint8_t>(1 << plane));
        for (uint32_t byte = 0; byte < 2; ++byte) {
            uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if ((byte * 8 + bit) & (1 << plane)) bits |= static_cast<uint8_t>(0x80 >> bit);
            card.Poke(0xA0000 + line_offset + byte, bits);
        }
    }
    card.OutIndexed(SEQUENCER, MAP_MASK, 0x0F);
}

void LoadDac(Card& card, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    card.Out(DAC_WRITE_INDEX, index);
    card.Out(DAC_DATA, r);
    card.Out(DAC_DATA, g);
    card.Out(DAC_DATA, b);
}

TEST(Render, PlanarModesShowTheDefaultSixteenColours) {
    struct Case {
        DisplayKind kind;
        uint8_t mode;
        int width, height;
    } cases[] = {{DisplayKind::EGA, 0x10, 640, 350},
                 {DisplayKind::VGA, 0x10, 640, 350},
                 {DisplayKind::VGA, 0x12, 640, 480},
                 {DisplayKind::OAK, 0x12, 640, 480}};
    for (const Case& c : cases) {
        Card card(c.kind);
        card.SetMode(c.mode);
        const uint32_t last_line = static_cast<uint32_t>(c.height - 1) * 80;
        DrawSixteenValues(card, last_line);
        pcsim::Image screen = card.Machine().GetAdapter().Render();
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(screen.At(x, c.height - 1), Colour(DEFAULT_16[x]))
                << pcsim::DisplayName(c.kind) << " mode " << int(c.mode) << " pixel " << x;
        EXPECT_EQ(screen.At(0, 0), Colour(0x000000));
    }
}

// Palette register values rgbRGB on the EGA: each colour's high bit gives 0xAA, its low 0x55.
TEST(Render, EgaShowsPaletteValuesAsRgbSignals) {
    struct Case {
        uint8_t value;
        uint32_t shown;
    } cases[] = {{0x00, 0x000000}, {0x3F, 0xFFFFFF}, {0x07, 0xAAAAAA}, {0x38, 0x555555},
                 {0x14, 0xAA5500}, {0x06, 0xAAAA00}, {0x24, 0xFF0000}, {0x09, 0x0000FF},
                 {0x12, 0x00FF00}, {0x21, 0x5500AA}};
    Card card(DisplayKind::EGA);
    card.SetMode(0x10);
    DrawSixteenValues(card, 0);
    for (const Case& c : cases) {
        card.Bios(0x1000, static_cast<uint16_t>(c.value << 8 | 0x05));  // register 5
        EXPECT_EQ(card.Machine().GetAdapter().Render().At(5, 0), Colour(c.shown)) << int(c.value);
    }
}

// On the VGA the palette register value, with colour select's bits, names a DAC register.
TEST(Render, VgaPixelGoesThroughAttributeAndColourSelectToTheDac) {
    struct Case {
        const char* what;
        uint8_t mode_control_p54;  // attribute mode control bit 7
        uint8_t colour_select;
        uint8_t dac_index;  // for pixel 5 with palette register 5 = 0x3A
    } cases[] = {
        {"palette value alone", 0x00, 0x00, 0x3A},
        {"colour select bits 3-2 give bits 7-6", 0x00, 0x0C, 0xFA},
        {"P5-4 select: colour select bits 1-0 give bits 5-4", 0x80, 0x01, 0x1A},
    };
    for (const Case& c : cases) {
        Card card(DisplayKind::VGA);
        card.SetMode(0x12);
        DrawSixteenValues(card, 0);
        LoadDac(card, c.dac_index, 0x3F, 0x00, 0x15);  // shows as FF0055
        card.Bios(0x1000, 0x3A05);
        card.In(STATUS_COLOUR);
        card.Out(ATTRIBUTE, 0x10);
        card.Out(ATTRIBUTE, static_cast<uint8_t>(0x01 | c.mode_control_p54));
        card.Out(ATTRIBUTE, 0x14);
        card.Out(ATTRIBUTE, c.colour_select);
        card.Out(ATTRIBUTE, 0x20);
        EXPECT_EQ(card.Machine().GetAdapter().Render().At(5, 0), Colour(0xFF0055)) << c.what;
    }
}

// What the viewer does in mode 12h: DAC i through 1010h, then palette register i := i.
TEST(Render, BiosPaletteFunctionsMakePixelIShowDacI) {
    Card card(DisplayKind::VGA);
    card.SetMode(0x12);
    DrawSixteenValues(card, 0);
    for (uint8_t i = 0; i < 16; ++i)
        card.Bios(0x1010, i, static_cast<uint16_t>((i * 4) << 8 | (63 - i * 4)),
                  static_cast<uint16_t>(i * 2 << 8));
    for (uint8_t i = 0; i < 16; ++i) card.Bios(0x1000, static_cast<uint16_t>(i << 8 | i));
    pcsim::Image screen = card.Machine().GetAdapter().Render();
    for (uint8_t i = 0; i < 16; ++i) {
        auto shown = [](int v) { return static_cast<uint8_t>(v << 2 | v >> 4); };
        EXPECT_EQ(screen.At(i, 0), (Rgb{shown(i * 2), shown(i * 4), shown(63 - i * 4)})) << int(i);
    }
}

TEST(Render, Mode13IsChainedWithTheDefaultDac) {
    struct Case {
        uint32_t offset;
        uint8_t value;
        uint32_t shown;
    } cases[] = {{0, 15, 0xFFFFFF},   {1, 6, 0xAA5500},    {319, 16, 0x000000},
                 {320, 31, 0xFFFFFF}, {321, 32, 0x0000FF}, {63999, 40, 0xFF0000},
                 {400, 248, 0x000000}};
    Card card(DisplayKind::VGA);
    card.SetMode(0x13);
    for (const Case& c : cases) card.Poke(0xA0000 + c.offset, c.value);
    pcsim::Image screen = card.Machine().GetAdapter().Render();
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 200);
    for (const Case& c : cases)
        EXPECT_EQ(screen.At(static_cast<int>(c.offset % 320), static_cast<int>(c.offset / 320)),
                  Colour(c.shown))
            << "offset " << c.offset;
}

// Made like DOSBox-X's window, mode 13h shows as the VGA sends it: each line twice, each pixel
// two dots wide; the 640 x 480 modes, text and 16 colours stay one pixel per pixel.
TEST(Render, DoubledLinesShowMode13AsSent) {
    pcsim::MachineConfig config = vga_testing::ConfigFor(DisplayKind::VGA);
    config.doubled_256_colour_lines = true;
    Card card(config);
    card.SetMode(0x13);
    card.Poke(0xA0000 + 321, 15);  // x 1, y 1
    const pcsim::Image screen = card.Machine().GetAdapter().Render();
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 400);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(screen.At(x, y), Colour(x / 2 == 1 && y / 2 == 1 ? 0xFFFFFF : 0x000000))
                << x << ", " << y;
    for (uint8_t mode : {0x03, 0x12}) {
        card.SetMode(mode);
        const pcsim::Image other = card.Machine().GetAdapter().Render();
        EXPECT_EQ(other.height, mode == 0x03 ? 400 : 480) << int(mode);
    }
}

TEST(Render, PelMaskMasksTheDacIndex) {
    Card card(DisplayKind::VGA);
    card.SetMode(0x13);
    card.Poke(0xA0000, 0x1F);
    LoadDac(card, 0x0F, 0x3F, 0x00, 0x00);
    card.Out(PEL_MASK, 0x0F);
    EXPECT_EQ(card.Machine().GetAdapter().Render().At(0, 0), Colour(0xFF0000));
}

// While the processor owns the palette, the monitor shows the overscan colour.
TEST(Render, ClearedPaletteAddressSourceShowsTheBorder) {
    Card card(DisplayKind::VGA);
    card.SetMode(0x13);
    card.Poke(0xA0000, 15);
    LoadDac(card, 0x09, 0x00, 0x3F, 0x00);
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x11);
    card.Out(ATTRIBUTE, 0x09);
    EXPECT_EQ(card.Machine().GetAdapter().Render().At(0, 0), Colour(0x00FF00));
    card.Out(ATTRIBUTE, 0x20);
    EXPECT_EQ(card.Machine().GetAdapter().Render().At(0, 0), Colour(0xFFFFFF));
}

// Mode 06h: line n at B800:(n >> 1) * 80 + (n & 1) * 0x2000, white on black; the VGA scans
// every line twice, the EGA once.
TEST(Render, Mode06KeepsTheCgaInterleave) {
    struct Case {
        DisplayKind kind;
        int height;
        int scans_per_line;
    } cases[] = {{DisplayKind::EGA, 200, 1}, {DisplayKind::VGA, 400, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(pcsim::DisplayName(c.kind));
        Card card(c.kind);
        card.SetMode(0x06);
        card.Poke(0xB8000 + 0x2000 + 80, 0x80);  // line 3, pixel 0
        card.Poke(0xB8000 + 80 + 79, 0x01);      // line 2, pixel 639
        pcsim::Image screen = card.Machine().GetAdapter().Render();
        ASSERT_EQ(screen.width, 640);
        ASSERT_EQ(screen.height, c.height);
        for (int scan = 0; scan < c.scans_per_line; ++scan) {
            EXPECT_EQ(screen.At(0, 3 * c.scans_per_line + scan), Colour(0xFFFFFF));
            EXPECT_EQ(screen.At(639, 2 * c.scans_per_line + scan), Colour(0xFFFFFF));
        }
        EXPECT_EQ(screen.At(0, 2 * c.scans_per_line), Colour(0x000000));
        EXPECT_EQ(screen.At(1, 3 * c.scans_per_line), Colour(0x000000));
    }
}

TEST(Render, TextModesAreCharacterCells) {
    struct Case {
        DisplayKind kind;
        int width, height;
    } cases[] = {{DisplayKind::VGA, 640, 400}, {DisplayKind::EGA, 640, 350}};
    for (const Case& c : cases) {
        Card card(c.kind);
        card.Poke(0xB8000, 'A');   // the first cell, as the CRTC shows it from start 0
        card.Poke(0xB8001, 0x1E);  // yellow on blue
        pcsim::Image screen = card.Machine().GetAdapter().Render();
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.At(3, 3), Colour(0xFFFF55));
    }
}

}  // namespace
