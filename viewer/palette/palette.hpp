// Loading the picture's colours into the adapter, and fading them in and out.
#pragma once

#include <stdint.h>

// The 16-colour modes: DAC registers and identity palette on the VGA, rgbRGB on the EGA.
void SetSixteenColourPalette();
// The 256-colour modes: all 256 DAC entries.
void LoadDacPalette();
// The one DAC load: wait out a retrace in progress, PEL mask, then entries 0 to count - 1.
void ProgramDac(const uint8_t* palette, uint16_t count);
// The fades: 256 steps, each showing every picture component lowered by a level that moves one
// unit of the 8-bit scale per step, from 255 to 0 fading in and from 0 to 255 fading out; what
// falls below 0 is black.
constexpr uint8_t FADE_IN = 0xFF;
constexpr uint8_t FADE_OUT = 0x00;
void Fade(uint8_t direction);
