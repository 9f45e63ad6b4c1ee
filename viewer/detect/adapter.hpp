// Finds which of the four base adapters is present.
#pragma once

#include <stdint.h>

// Stores DISPLAY_VGA, DISPLAY_EGA, DISPLAY_HERCULES, DISPLAY_CGA or DISPLAY_NONE.
void DetectAdapter();

// Writes and reads back 16 alternating words at offset 0 of segment.
bool TestVideoRam(uint16_t segment);

// Polls the Hercules vertical-sync bit until a timer tick falls within one pass.
bool TestHercules();

// The BIOS count of timer ticks since midnight.
uint32_t ReadTicks();
