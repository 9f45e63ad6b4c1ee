// The displays the viewer drives, one record each.
//
// A record holds the display's code, switch, help line, modes, set-up, bank function and
// detection probe; the command line, super VGA detection, mode setting, banking and the help
// text walk the records.
#pragma once

#include <stdint.h>

#include "detect/display_code.hpp"
#include "detect/super_vga.hpp"
#include "modes/geometry.hpp"

// Where a mode's lines start in video memory. The unbanked layouts come first, each valued by
// how many low bits of the line number pick an 8 KB bank: line n starts at
// (n >> value) * bytes per line + (n AND (2^value - 1)) * 0x2000.
enum class LineLayout : uint8_t {
    LINEAR = 0,               // line n at n * bytes per line
    CGA_INTERLEAVE = 1,       // even lines in the first 8 KB, odd lines in the second
    HERCULES_INTERLEAVE = 2,  // four 8 KB banks, each holding every fourth line
    NONE,                     // given by the display's set-up
    WIDE,                     // banked: line n at byte n * width of video memory
};

enum class PaletteLoad : uint8_t { NONE, SIXTEEN_COLOURS, DAC };

// The pictures a mode takes, by their bits per pixel.
enum class Takes : uint8_t {
    ONE_BIT,      // exactly 1
    UP_TO_FOUR,   // 4 or fewer
    ABOVE_FOUR,   // more than 4
    EVERY_DEPTH,  // any
};

// One graphics mode.
struct ModeRow {
    Takes takes;
    uint8_t bios_mode;  // video BIOS function 00h, unless the display has a set-up
    LineLayout lines;
    PaletteLoad palette;  // the 16-colour load is skipped for monochrome pictures
    ScreenGeometry geometry;
};

struct DisplayRecord {
    DisplayCode code;
    char switch_name[4];  // the command-line switch that forces the display
    uint8_t help_rank;    // its line's place in the help text
    uint8_t mode_count;
    const char* help_line;
    const ModeRow* modes;  // the first that takes the picture's bits per pixel is entered
    // Enters the mode instead of the BIOS call; false, with the screen unchanged, on failure.
    bool (*set_up)(const ModeRow& mode);
    // Maps a 64 KB bank into the window; present exactly on the banked super VGA displays.
    void (*bank)(uint8_t bank);
    // Tells whether the card is this super VGA display; the records' order is the probes'.
    ProbeAnswer (*probe)();
};

constexpr uint8_t DISPLAY_COUNT = 10;
extern const DisplayRecord DISPLAYS[DISPLAY_COUNT];

// The record of a display code, or nullptr.
const DisplayRecord* FindDisplay(DisplayCode code);

// Makes the display the chosen one. A super VGA display (one with a bank function) gives the VGA
// for pictures of 4 bits per pixel or fewer, which its banked 256-colour mode does not show; the
// wide-table flag is set exactly when a banked display is chosen.
void ChooseDisplay(const DisplayRecord& display);
