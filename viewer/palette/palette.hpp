// Loading the picture's colours into the adapter, and fading them in and out.
#pragma once

#include <stdint.h>

// The 16-colour modes: DAC registers and identity palette on the VGA, rgbRGB on the EGA.
void SetSixteenColourPalette();
// The 256-colour modes: all 256 DAC entries.
void LoadDacPalette();
// The one DAC load: wait out a retrace in progress, PEL mask, then entries 0 to count - 1.
void ProgramDac(const uint8_t* palette, uint16_t count);
// The fades: 256 steps, each showing the picture's components lowered by one unit of the 8-bit
// scale less (fading in) or more (fading out) than the step before, black below 0.
constexpr uint8_t FADE_IN = 0xFF;
constexpr uint8_t FADE_OUT = 0x00;
void Fade(uint8_t direction);
inline void FadeIn() { Fade(FADE_IN); }
inline void FadeOut() { Fade(FADE_OUT); }
