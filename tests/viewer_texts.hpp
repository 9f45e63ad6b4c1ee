// The viewer's help and version texts as the user reads them.
//
// Written out here, not taken from the viewer, so that a typo in the viewer's texts shows.
#pragma once

#include <string>

namespace testing_support {

inline const std::string VERSION_LINES =
    "This is a self executing picture created by Lanternfishview, from\r\n"
    "Quenchwick Inc., 14 Harbour Lane, Falmouth TR11 3QA, England. The version\r\n"
    "number of the software in this picture is 1.5.\r\n";

inline const std::string HELP_LINES =
    "       Command line display overrides:\r\n"
    "       /CGA - CGA card\r\n"
    "       /EGA - EGA card\r\n"
    "       /VGA - VGA and super VGA cards\r\n"
    "       /HER - Hercules monochrome card\r\n"
    "       /PAR - Paradise super VGA 640 by 480 - 512K or better\r\n"
    "       /OAK - Oak Technologies super VGA 640 by 480 - 512K or better\r\n"
    "       /ATI - ATI super VGA 640 by 480 - 512K or better\r\n"
    "       /TRI - Trident 8900 super VGA 640 by 480 - 512K or better\r\n"
    "       /TNG - Tseng Labs 4000 super VGA 640 by 480 - 512K or better\r\n"
    "       /VSA - VESA 640 by 480 - 512K or better\r\n"
    "       /VER - Displays version information\r\n"
    "       /DIS - Disables return to text mode\r\n"
    "       /Wnn - Wait nn seconds (00-99) and then exit\r\n"
    "       /KEY - Allows /Wnn switch to be interrupted by a keypress\r\n"
    "       /FAD - Fade in and out (VGA only)\r\n";

}  // namespace testing_support
