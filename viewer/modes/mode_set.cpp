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

constexpr uint8_t COLOUR_TEXT_MODE = 0x03;      // 80 x 25
constexpr uint8_t MONOCHROME_TEXT_MODE = 0x07;  // 80 x 25, the Hercules card's

constexpr uint16_t ATI_PORT_SEGMENT = 0xC000;  // the video BIOS ROM
constexpr uint16_t ATI_PORT_OFFSET = 0x0010;

constexpr uint8_t CHIPSET_CROSSING = 0xFF;
constexpr uint8_t VESA_CROSSING = 0x10;

bool Accepts(Takes takes, int16_t bits_per_pixel) {
    switch (takes) {
        case Takes::ONE_BIT:
            return bits_per_pixel == 1;
        case Takes::UP_TO_FOUR:
            return bits_per_pixel <= 4;
        case Takes::ABOVE_FOUR:
            return bits_per_pixel > 4;
        case Takes::EVERY_DEPTH:
            return true;
    }
    return false;
}

// The display's first mode that takes a picture of this many bits per pixel, or nullptr.
const ModeRow* ModeFor(const DisplayRecord& display, int16_t bits_per_pixel) {
    for (uint8_t i = 0; i < display.mode_count; ++i) {
        const ModeRow& mode = display.modes[i];
        if (Accepts(mode.takes, bits_per_pixel)) return &mode;
    }
    return nullptr;
}

constexpr uint16_t INTERLEAVE_BANK = 0x2000;  // 8 KB

// The layout's value is the number of low line-number bits that pick the 8 KB bank.
void BuildNarrowLineTable(const ModeRow& mode) {
    const uint16_t stride = static_cast<uint16_t>(mode.geometry.bytes_per_line);
    const uint8_t bank_bits = static_cast<uint8_t>(mode.lines);
    const uint16_t bank_mask = static_cast<uint16_t>((1 << bank_bits) - 1);
    for (uint16_t n = 0; n < static_cast<uint16_t>(mode.geometry.height); ++n)
        Viewer().lines.narrow[n] =
            static_cast<uint16_t>((n >> bank_bits) * stride + (n & bank_mask) * INTERLEAVE_BANK);
}

// Line n of a banked screen starts at byte n * stride of video memory. A line is flagged
// when its stride-long span may pass the window's end.
void BuildWideEntries(uint16_t lines, uint16_t stride, uint8_t crossing) {
    uint16_t threshold = static_cast<uint16_t>(0xFFFE - stride);
    for (uint16_t n = 0; n < lines; ++n) {
        uint32_t p = static_cast<uint32_t>(n) * stride;
        WideLine& line = Viewer().lines.wide[n];
        line.offset = static_cast<uint16_t>(p);
        line.bank = static_cast<uint8_t>(p >> 16);
        line.crossing = line.offset >= threshold ? crossing : 0;
    }
}

void LoadPalette(PaletteLoad palette, int16_t bits_per_pixel) {
    if (palette == PaletteLoad::DAC) LoadDacPalette();
    if (palette == PaletteLoad::SIXTEEN_COLOURS && bits_per_pixel != 1) SetSixteenColourPalette();
}

}  // namespace

bool SetAtiMode(const ModeRow& mode) {
    pc::BiosSetMode(mode.bios_mode);
    Viewer().ati_port = pc::PeekW(ATI_PORT_SEGMENT, ATI_PORT_OFFSET);
    return true;
}

// Both calls that may fail come before anything on screen changes. The screen then has as many
// lines as the mode reports, up to the line table's capacity.
bool SetVesaMode(const ModeRow&) {
    if (pc::VbeControllerInfo(Viewer().vbe_controller_info) != vbe::SUCCESS) return false;
    if (pc::VbeSetMode(vbe::MODE_640_480_256) != vbe::SUCCESS) return false;
    LoadDacPalette();
    pc::VbeModeInfo(vbe::MODE_640_480_256, Viewer().vbe_mode_info);
    Viewer().granularity_shift = GranularityShift();
    uint16_t lines = vbe::ModeInfoWord(vbe::Y_RESOLUTION);
    if (lines > LINE_TABLE_LINES) lines = LINE_TABLE_LINES;
    BuildWideEntries(lines, vbe::ModeInfoWord(vbe::BYTES_PER_SCAN_LINE), VESA_CROSSING);
    Viewer().current_bank = -1;
    Viewer().geometry.height = static_cast<int16_t>(lines);
    return true;
}

void BuildWideLineTable() {
    uint16_t lines = static_cast<uint16_t>(Viewer().geometry.height);
    if (lines > LINE_TABLE_LINES) lines = LINE_TABLE_LINES;
    BuildWideEntries(lines, static_cast<uint16_t>(Viewer().geometry.width), CHIPSET_CROSSING);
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

// The line table and geometry come first (nothing sees them yet), then the mode, its palette,
// and the banked screens' wide table, which reads the geometry.
bool SetGraphicsMode() {
    const DisplayRecord* display = FindDisplay(Viewer().display_code);
    if (!display) return false;
    const int16_t bits = picture::Header().bits_per_pixel;
    const ModeRow* mode = ModeFor(*display, bits);
    if (!mode) return false;

    if (mode->lines <= LineLayout::HERCULES_INTERLEAVE) BuildNarrowLineTable(*mode);
    Viewer().geometry = mode->geometry;
    if (display->set_up) {
        if (!display->set_up(*mode)) return false;
    } else {
        pc::BiosSetMode(mode->bios_mode);
    }
    LoadPalette(mode->palette, bits);
    if (mode->lines == LineLayout::WIDE) BuildWideLineTable();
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
