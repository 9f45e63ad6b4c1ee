// Mode setting from the display records: the checks come before the first change, so a refusal
// leaves the screen alone.
#include "modes/mode_set.hpp"

#include "modes/displays.hpp"
#include "modes/hercules.hpp"
#include "modes/vbe_mode_info.hpp"
#include "palette/palette.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "state.hpp"

namespace {

using picture::COLOUR_TEXT_MODE;
using picture::MONOCHROME_TEXT_MODE;

constexpr uint16_t ATI_PORT_OFFSET = 0x0010;  // in the video BIOS ROM

constexpr uint8_t CHIPSET_CROSSING = 0xFF;
constexpr uint8_t VESA_CROSSING = 0x10;

void LoadPalette(PaletteLoad palette, int16_t bits_per_pixel) {
    if (palette == PaletteLoad::DAC) LoadDacPalette();
    if (palette == PaletteLoad::SIXTEEN_COLOURS && bits_per_pixel != 1) SetSixteenColourPalette();
}

}  // namespace

bool SetAtiMode(const ModeRow& mode) {
    pc::BiosSetMode(mode.bios_mode);
    Viewer().ati_port = pc::PortAt(pc::PeekW(picture::VIDEO_BIOS_SEGMENT, ATI_PORT_OFFSET));
    return true;
}

// Both calls that may fail come before anything on screen changes. The screen then has as many
// lines as the mode reports, up to the most a screen is given.
bool SetVesaMode(const ModeRow&) {
    if (pc::VbeControllerInfo(Scratch().vbe_controller_info) != vbe::SUCCESS) return false;
    if (pc::VbeSetMode(vbe::MODE_640_480_256) != vbe::SUCCESS) return false;
    LoadDacPalette();
    // A BIOS that fills nothing leaves no window function: the buffer's memory held code.
    uint8_t* info = Scratch().vbe_mode_info;
    __builtin_memset(info, 0, sizeof Scratch().vbe_mode_info);
    pc::VbeModeInfo(vbe::MODE_640_480_256, info);
    Viewer().granularity_shift = GranularityShift();
    Viewer().vesa_window_function = {vbe::ModeInfoWord(vbe::WIN_FUNC_PTR),
                                     vbe::ModeInfoWord(vbe::WIN_FUNC_PTR + 2)};
    uint16_t lines = vbe::ModeInfoWord(vbe::Y_RESOLUTION);
    if (lines > MAX_SCREEN_LINES) lines = MAX_SCREEN_LINES;
    Viewer().lines = {vbe::ModeInfoWord(vbe::BYTES_PER_SCAN_LINE), 0, VESA_CROSSING};
    Viewer().current_bank = -1;
    Viewer().geometry.height = static_cast<int16_t>(lines);
    return true;
}

uint16_t GranularityShift() {
    uint16_t granularity = vbe::ModeInfoWord(vbe::WIN_GRANULARITY);
    if (granularity == 0) return 0;
    switch (vbe::ModeInfoWord(vbe::WIN_SIZE) / granularity) {
        case 64:
            return 6;
        case 32:
            return 5;
        case 16:
            return 4;
        case 8:
            return 3;
        case 4:
            return 2;
        case 2:
            return 1;
        default:
            return 0;
    }
}

// The line rule and geometry come first (nothing sees them yet), then the mode and its palette.
// A banked screen's lines follow its width; the VESA set-up gives its own rule.
bool SetGraphicsMode() {
    const DisplayRecord* display = FindDisplay(Viewer().display_code);
    if (!display) return false;
    const int16_t bits = picture::Header().bits_per_pixel;
    const ModeRow* mode = picture::ModeFor(*display, bits);
    if (!mode) return false;

    const ScreenGeometry& geometry = mode->geometry;
    if (mode->lines <= LineLayout::HERCULES_INTERLEAVE)
        Viewer().lines = {static_cast<uint16_t>(geometry.bytes_per_line),
                          static_cast<uint8_t>(mode->lines), 0};
    if (mode->lines == LineLayout::WIDE)
        Viewer().lines = {static_cast<uint16_t>(geometry.width), 0, CHIPSET_CROSSING};
    Viewer().geometry = geometry;
    if (display->set_up) {
        if (!display->set_up(*mode)) return false;
    } else {
        pc::BiosSetMode(mode->bios_mode);
    }
    LoadPalette(mode->palette, bits);
    return true;
}

// The Hercules card is returned to text by hand before the BIOS sets mode 7: the BIOS knows
// nothing of the card's configuration switch, which would go on allowing graphics.
void RestoreTextMode() {
    if (Viewer().options.stay_in_graphics) return;
    uint8_t text_mode = COLOUR_TEXT_MODE;
    if (Viewer().display_code == DISPLAY_HERCULES) {
        RestoreHerculesText();
        text_mode = MONOCHROME_TEXT_MODE;
    }
    pc::BiosSetMode(text_mode);
}
