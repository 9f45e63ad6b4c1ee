// Mode setting: the checks come before the first change, so a refusal leaves the screen alone.
#include "modes/mode_set.hpp"

#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "state.hpp"

namespace {

constexpr uint16_t VBE_SUCCESS = 0x004F;

bool AcceptsPixelFormat(DisplayCode display, int16_t bits_per_pixel) {
    switch (display) {
        case DISPLAY_CGA:
        case DISPLAY_HERCULES:
            return bits_per_pixel == 1;
        case DISPLAY_EGA:
            return bits_per_pixel <= 4;
        case DISPLAY_VGA:
            return true;
        default:
            return IsSuperVga(display);
    }
}

}  // namespace

bool SetGraphicsMode() {
    DisplayCode display = viewer.display_code;
    if (!AcceptsPixelFormat(display, picture::Header().bits_per_pixel)) return false;
    if (display == DISPLAY_VESA && pc::VbeControllerInfo(viewer.vbe_controller_info) != VBE_SUCCESS)
        return false;
    return true;
}
