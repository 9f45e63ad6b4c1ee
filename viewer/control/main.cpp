// The main sequence: one pass from entry to exit.
#include "control/main.hpp"

#include "control/command_line.hpp"
#include "control/texts.hpp"
#include "control/timed_wait.hpp"
#include "detect/adapter.hpp"
#include "detect/super_vga.hpp"
#include "draw/display_loop.hpp"
#include "modes/displays.hpp"
#include "modes/mode_set.hpp"
#include "palette/palette.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "state.hpp"

namespace {

constexpr uint8_t STATUS_NO_GRAPHICS = 1;
constexpr uint8_t STATUS_INAPPROPRIATE_CARD = 2;

// After drawing and after the wait: the fades run on the VGA and the super VGAs only (none of the
// CGA, the EGA and the Hercules card: once a mode is set, those are the only codes below the
// VGA's), and not for a monochrome picture. Nothing between the two steps changes what the test
// reads.
static_assert(DISPLAY_CGA < DISPLAY_VGA && DISPLAY_EGA < DISPLAY_VGA &&
              DISPLAY_HERCULES < DISPLAY_VGA && DISPLAY_VGA < DISPLAY_TSENG);
void FadeIfAsked(uint8_t direction) {
    if (Viewer().options.fade && Viewer().display_code >= DISPLAY_VGA &&
        picture::Header().bits_per_pixel != 1)
        Fade(direction);
}

}  // namespace

extern "C" void ViewerMain() {
    picture::PictureHeader& header = picture::Header();
    header.picture_data_offset = picture::PictureDataOffset(pc::ViewerEnd());

    ParseCommandLine();

    if (Viewer().display_code == DISPLAY_NONE) {
        DetectAdapter();
        if (Viewer().display_code == DISPLAY_NONE) {
            pc::DosWriteText(NO_GRAPHICS_TEXT);
            WriteHelpText();
            pc::DosExit(STATUS_NO_GRAPHICS);
        }
        // Whatever the adapter tests found, a large 256-colour picture asks for a super VGA.
        if (picture::WantsSuperVga(header)) ChooseDisplay(*FindDisplay(DetectSuperVga()));
    }

    if (!SetGraphicsMode()) {
        pc::DosWriteText(INAPPROPRIATE_CARD_TEXT);
        pc::DosExit(STATUS_INAPPROPRIATE_CARD);
    }

    DrawPicture();
    FadeIfAsked(FADE_IN);

    // Wait seconds 0: no wait, and the exit code stays 0.
    const int16_t wait_seconds = Viewer().options.wait_seconds;
    if (wait_seconds == WAIT_FOR_KEY)
        Viewer().exit_code = static_cast<uint8_t>(pc::BiosReadKey());
    else if (wait_seconds != 0)
        TimedWait();

    FadeIfAsked(FADE_OUT);

    RestoreTextMode();
    pc::DosExit(Viewer().exit_code);
}
