// Enters the graphics mode of the chosen display, and leaves it at the end.
#pragma once

#include <stdint.h>

// False, with nothing changed, when the display cannot show the picture's pixel format.
bool SetGraphicsMode();
// The wide line table of the five chipset modes, from the geometry's width and height.
void BuildWideLineTable();
// VESA: how far a 64 KB bank number is shifted to give a window position.
uint16_t GranularityShift();
// BIOS text mode 03h, unless the stay-in-graphics option is set.
void RestoreTextMode();
