// Enters the graphics mode of the chosen display, and leaves it at the end.
#pragma once

#include <stdint.h>

namespace picture {
struct ModeRow;
}
using picture::ModeRow;

// False, with nothing on screen changed, when the display cannot show the picture's pixel
// format or its mode cannot be entered.
bool SetGraphicsMode();
// VESA: how far a 64 KB bank number is shifted to give a window position.
uint16_t GranularityShift();
// Text mode (BIOS mode 03h, on the Hercules card 07h), unless the stay-in-graphics option is
// set.
void RestoreTextMode();

// The set-ups of the displays that need more than video BIOS function 00h (the Hercules card's
// is in modes/hercules.hpp).
bool SetAtiMode(const ModeRow& mode);
bool SetVesaMode(const ModeRow& mode);
