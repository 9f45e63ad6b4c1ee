// Finds the super VGA display that shows a large 256-colour picture, by the probes of the
// display records.
#pragma once

#include <stdint.h>

#include "platform/pc.hpp"
#include "types/display_code.hpp"

// The first display whose probe recognises the card, in the order of the display records, or
// DISPLAY_VGA.
DisplayCode DetectSuperVga();

// Whether count bytes at address equal text, compared exactly.
bool MatchRomSignature(const char* text, pc::FarPtr address, uint8_t count);
