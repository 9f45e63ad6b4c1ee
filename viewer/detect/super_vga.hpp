// Finds the super VGA display that shows a large 256-colour picture, by the probes of the
// display records.
#pragma once

#include <stdint.h>

#include "detect/display_code.hpp"
#include "platform/pc.hpp"

// What one display's probe makes of the card.
enum class ProbeAnswer : uint8_t {
    NOT_MINE,  // the next display's probe runs
    MINE,      // the card is this display
    ONLY_VGA,  // a chip that can be told apart but has no mode for the picture: detection ends
};

// The first display whose probe recognises the card, in the order of the display records, or
// DISPLAY_VGA.
DisplayCode DetectSuperVga();

// Whether count bytes at address equal text, compared exactly.
bool MatchRomSignature(const char* text, pc::FarPtr address, uint8_t count);

// The probes, one per super VGA display.
ProbeAnswer ProbeVesa();
ProbeAnswer ProbeParadise();
ProbeAnswer ProbeAti();
ProbeAnswer ProbeTrident();
ProbeAnswer ProbeOak();
ProbeAnswer ProbeTseng();
