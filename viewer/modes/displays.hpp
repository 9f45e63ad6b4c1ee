// The displays the viewer drives, one record each.
//
// A record is the display's row of the file contract (code, switch, help line, modes) with the
// viewer's hooks: set-up, bank function and detection probe. The command line, super VGA
// detection, mode setting, banking and the help text walk the records.
#pragma once

#include <stdint.h>

#include "types/display_code.hpp"
#include "types/geometry.hpp"

using picture::LineLayout;
using picture::ModeRow;
using picture::PaletteLoad;
using picture::Takes;

// What one display's probe makes of the card.
enum class ProbeAnswer : uint8_t {
    NOT_MINE,  // the next display's probe runs
    MINE,      // the card is this display
    ONLY_VGA,  // a chip that can be told apart but has no mode for the picture: detection ends
};

// The probes, one per super VGA display (detect/super_vga.cpp).
ProbeAnswer ProbeVesa();
ProbeAnswer ProbeParadise();
ProbeAnswer ProbeAti();
ProbeAnswer ProbeTrident();
ProbeAnswer ProbeOak();
ProbeAnswer ProbeTseng();

// A display's row of the file contract, with the viewer's hooks.
struct DisplayRecord : picture::Display {
    // Enters the mode instead of the BIOS call; false, with the screen unchanged, on failure.
    bool (*set_up)(const ModeRow& mode);
    // Maps a 64 KB bank into the window; present exactly on the banked super VGA displays.
    void (*bank)(uint8_t bank);
    // Tells whether the card is this super VGA display; the records' order is the probes'.
    ProbeAnswer (*probe)();
};

using picture::DISPLAY_COUNT;
extern const DisplayRecord DISPLAYS[DISPLAY_COUNT];

// The record of a display code, or nullptr.
const DisplayRecord* FindDisplay(DisplayCode code);

// Makes the display the chosen one. A super VGA display (one with a bank function) gives the VGA
// for pictures of 4 bits per pixel or fewer, which its banked 256-colour mode does not show; the
// wide-table flag is set exactly when a banked display is chosen.
void ChooseDisplay(const DisplayRecord& display);
