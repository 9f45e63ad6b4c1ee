// The display loop: every picture row that fits, top to bottom, into its screen line.
#pragma once

#include <stdint.h>

void DrawPicture();
// Selects the bit planes that processor writes reach (sequencer map mask).
void SetMapMask(uint8_t mask);
