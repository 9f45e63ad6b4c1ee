// The display the viewer drives. The super VGA codes equal the number of their graphics mode.
#pragma once

#include <stdint.h>

using DisplayCode = int16_t;

constexpr DisplayCode DISPLAY_NONE = -1;
constexpr DisplayCode DISPLAY_CGA = 1;
constexpr DisplayCode DISPLAY_EGA = 3;
constexpr DisplayCode DISPLAY_HERCULES = 7;
constexpr DisplayCode DISPLAY_VGA = 9;
constexpr DisplayCode DISPLAY_TSENG = 0x2E;
constexpr DisplayCode DISPLAY_OAK = 0x53;
constexpr DisplayCode DISPLAY_TRIDENT = 0x5D;
constexpr DisplayCode DISPLAY_PARADISE = 0x5F;
constexpr DisplayCode DISPLAY_ATI = 0x62;
constexpr DisplayCode DISPLAY_VESA = 0x101;
