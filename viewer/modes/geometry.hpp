// Where the screen is: its size, its video segment, and the start of every line.
#pragma once

#include <stdint.h>

struct ScreenGeometry {
    int16_t width = 0;           // pixels; the wide table's line stride
    int16_t height = 0;          // lines
    int16_t bytes_per_line = 0;  // the most a row may fill
    uint16_t video_segment = 0;
};

constexpr uint16_t EGA_VGA_SEGMENT = 0xA000;  // also the super VGA window
constexpr uint16_t CGA_SEGMENT = 0xB800;
constexpr uint16_t HERCULES_SEGMENT = 0xB000;  // graphics page 0, and the text screen

constexpr uint16_t LINE_TABLE_LINES = 480;

// A line of a banked screen: its offset in the 64 KB window, its bank, and whether its
// bytes may run past the window's end (then nonzero).
struct WideLine {
    uint16_t offset;
    uint8_t bank;
    uint8_t crossing;
};
static_assert(sizeof(WideLine) == 4);

// One store, two forms: 16-bit offsets for unbanked modes, wide entries for banked ones.
union LineTable {
    uint16_t narrow[2 * LINE_TABLE_LINES];
    WideLine wide[LINE_TABLE_LINES];
};
