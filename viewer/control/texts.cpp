// The texts the viewer writes.
#include "control/texts.hpp"

#include "modes/displays.hpp"
#include "platform/pc.hpp"

namespace {

#define LINE(text) "       " text "\r\n"

// One LINE a line of the screen; the layout is the text's own. The display lines between the
// heading and the options come from the display records.
// clang-format off
const char HELP_HEADING[] =
    LINE("Command line display overrides:")
    "$";

const char HELP_OPTIONS[] =
    LINE("/VER - Displays version information")
    LINE("/DIS - Disables return to text mode")
    LINE("/Wnn - Wait nn seconds (00-99) and then exit")
    LINE("/KEY - Allows /Wnn switch to be interrupted by a keypress")
    LINE("/FAD - Fade in and out (VGA only)")
    "$";
// clang-format on

}  // namespace

void WriteHelpText() {
    pc::DosWriteText(HELP_HEADING);
    for (uint8_t rank = 0; rank < DISPLAY_COUNT; ++rank)
        for (const DisplayRecord& display : DISPLAYS)
            if (display.help_rank == rank) pc::DosWriteText(display.help_line);
    pc::DosWriteText(HELP_OPTIONS);
}

const char VERSION_TEXT[] =
    "This is a self executing picture created by Lanternfishview, from\r\n"
    "Quenchwick Inc., 14 Harbour Lane, Falmouth TR11 3QA, England. The version\r\n"
    "number of the software in this picture is 1.5.\r\n"
    "$";

const char NO_GRAPHICS_TEXT[] = "No graphics card available\r\n$";
const char INAPPROPRIATE_CARD_TEXT[] = "Inappropriate video card.\r\n$";
