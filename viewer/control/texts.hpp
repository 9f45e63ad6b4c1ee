// The texts the viewer writes, each ending in '$' for DOS function 09h.
#pragma once

extern const char HELP_TEXT[];
extern const char VERSION_TEXT[];
extern const char NO_GRAPHICS_TEXT[];
extern const char INAPPROPRIATE_CARD_TEXT[];
