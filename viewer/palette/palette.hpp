// Loading the picture's colours into the adapter.
#pragma once

#include <stdint.h>

// The 16-colour modes: DAC registers and identity palette on the VGA, rgbRGB on the EGA.
void SetSixteenColourPalette();
// The 256-colour modes: all 256 DAC entries.
void LoadDacPalette();
// The one DAC load: wait out a retrace in progress, PEL mask, then entries 0 to count - 1.
void ProgramDac(const uint8_t* palette, uint16_t count);
