// The display the viewer drives, by the codes of the file contract's display rows.
#pragma once

#include "contract/displays.hpp"

using picture::DISPLAY_ATI;
using picture::DISPLAY_CGA;
using picture::DISPLAY_EGA;
using picture::DISPLAY_HERCULES;
using picture::DISPLAY_NONE;
using picture::DISPLAY_OAK;
using picture::DISPLAY_PARADISE;
using picture::DISPLAY_TRIDENT;
using picture::DISPLAY_TSENG;
using picture::DISPLAY_VESA;
using picture::DISPLAY_VGA;
using picture::DisplayCode;
