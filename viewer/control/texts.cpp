// The texts the viewer writes.
#include "control/texts.hpp"

#define LINE(text) "       " text "\r\n"

// One LINE a line of the screen; the layout is the text's own.
// clang-format off
const char HELP_TEXT[] =
    LINE("Command line display overrides:")
    LINE("/CGA - CGA card")
    LINE("/EGA - EGA card")
    LINE("/VGA - VGA and super VGA cards")
    LINE("/HER - Hercules monochrome card")
    LINE("/PAR - Paradise super VGA 640 by 480 - 512K or better")
    LINE("/OAK - Oak Technologies super VGA 640 by 480 - 512K or better")
    LINE("/ATI - ATI super VGA 640 by 480 - 512K or better")
    LINE("/TRI - Trident 8900 super VGA 640 by 480 - 512K or better")
    LINE("/TNG - Tseng Labs 4000 super VGA 640 by 480 - 512K or better")
    LINE("/VSA - VESA 640 by 480 - 512K or better")
    LINE("/VER - Displays version information")
    LINE("/DIS - Disables return to text mode")
    LINE("/Wnn - Wait nn seconds (00-99) and then exit")
    LINE("/KEY - Allows /Wnn switch to be interrupted by a keypress")
    LINE("/FAD - Fade in and out (VGA only)")
    "$";
// clang-format on

const char VERSION_TEXT[] =
    "This is a self executing picture created by Lanternfishview, from\r\n"
    "Quenchwick Inc., 14 Harbour Lane, Falmouth, Cornwall TR11 3QA, England. The version\r\n"
    "number of the software in this picture is 1.5.\r\n"
    "$";

const char NO_GRAPHICS_TEXT[] = "No graphics card available\r\n$";
const char INAPPROPRIATE_CARD_TEXT[] = "Inappropriate video card.\r\n$";
