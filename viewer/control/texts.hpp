// The texts the viewer writes, each ending in '$' for DOS function 09h.
#pragma once

// The help text: the heading, a line for each display, then the other switches.
void WriteHelpText();

extern const char VERSION_TEXT[];
extern const char NO_GRAPHICS_TEXT[];
extern const char INAPPROPRIATE_CARD_TEXT[];
