// The Hercules card has no BIOS for its graphics: the viewer programs its configuration switch,
// its mode control port and its CRT controller itself, for graphics and back for text.
#include "modes/hercules.hpp"

#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "types/geometry.hpp"

namespace {

// Configuration switch (port 0x3BF). Bit 1, which would map in the upper 32 KB page, stays
// clear: a colour card may sit at 0xB800.
constexpr uint8_t CONFIG_TEXT_ONLY = 0x00;
constexpr uint8_t CONFIG_ALLOW_GRAPHICS = 0x01;

// Display mode control (port 0x3B8)
constexpr uint8_t MODE_GRAPHICS = 0x02;
constexpr uint8_t MODE_VIDEO_ON = 0x08;
constexpr uint8_t MODE_BLINK = 0x20;

constexpr uint16_t BLANK_CELL = 0x0720;  // a space, attribute 07h (normal)

enum Screen : uint8_t { TEXT, GRAPHICS };

// What each screen needs besides its CRT controller values.
struct HerculesScreen {
    uint8_t config_switch;  // port 0x3BF
    uint8_t mode_control;   // port 0x3B8, with video off
    uint16_t fill_word;     // stored from 0xB000:0000 on
    uint16_t word_count;
};

constexpr HerculesScreen SCREENS[] = {
    {CONFIG_TEXT_ONLY, MODE_BLINK, BLANK_CELL, 0x2000},      // text: 16 KB of blanks
    {CONFIG_ALLOW_GRAPHICS, MODE_GRAPHICS, 0x0000, 0x4000},  // graphics: all 32 KB of page 0
};

constexpr uint8_t CRTC_REGISTERS = 12;

// CRT controller registers 0 to 11, in register order. Text: 80 columns by 25 rows of 14 scan
// lines. Graphics: 45 characters of 16 pixels (90 bytes) by 87 rows of 4 scan lines, 348 lines.
// clang-format off
constexpr uint8_t CRTC[CRTC_REGISTERS][2] = {
    // text  graphics
    {0x61, 0x35},  // 0  horizontal total
    {0x50, 0x2D},  // 1  horizontal displayed
    {0x52, 0x2E},  // 2  horizontal sync position
    {0x0F, 0x07},  // 3  sync width
    {0x19, 0x5B},  // 4  vertical total
    {0x06, 0x02},  // 5  vertical total adjust
    {0x19, 0x57},  // 6  vertical displayed
    {0x19, 0x57},  // 7  vertical sync position
    {0x02, 0x02},  // 8  interlace mode
    {0x0D, 0x03},  // 9  maximum scan line
    {0x0B, 0x00},  // 10 cursor start
    {0x0C, 0x00},  // 11 cursor end
};
// clang-format on

// The display stays off while the card is reprogrammed. Interrupts are off from the first CRT
// controller index to video on, so that no handler reaches the card between an index and its
// value or sees a half-programmed screen.
void ProgramHercules(Screen screen) {
    const HerculesScreen& s = SCREENS[screen];
    pc::OutB(ports::MODE_CONTROL_MONO, s.mode_control);
    pc::DisableInterrupts();
    for (uint8_t r = 0; r < CRTC_REGISTERS; ++r)
        ports::WriteIndexedBytes(ports::CRTC_INDEX_MONO, ports::Index{r}, CRTC[r][screen]);
    pc::FillWords(HERCULES_SEGMENT, 0, s.fill_word, s.word_count);
    pc::OutB(ports::MODE_CONTROL_MONO, s.mode_control | MODE_VIDEO_ON);
    pc::EnableInterrupts();
}

// The configuration switch first: it decides whether the card takes the graphics bit.
void EnterScreen(Screen screen) {
    pc::OutB(ports::HERCULES_CONFIG, SCREENS[screen].config_switch);
    ProgramHercules(screen);
}

}  // namespace

bool SetHerculesGraphics(const ModeRow&) {
    EnterScreen(GRAPHICS);
    return true;
}

void RestoreHerculesText() { EnterScreen(TEXT); }
