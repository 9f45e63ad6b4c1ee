// Mode setting: the checks come before the first change, so a refusal leaves the screen alone.
#include "modes/mode_set.hpp"

#include "palette/palette.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "state.hpp"

namespace {

constexpr uint16_t VBE_SUCCESS = 0x004F;
constexpr uint16_t VESA_MODE_640_480_256 = 0x101;
constexpr uint8_t TEXT_MODE = 0x03;

// Fields of the VESA mode information block.
constexpr uint16_t VBE_WIN_GRANULARITY = 0x04;
constexpr uint16_t VBE_WIN_SIZE = 0x06;
constexpr uint16_t VBE_BYTES_PER_SCAN_LINE = 0x10;
constexpr uint16_t VBE_Y_RESOLUTION = 0x14;

constexpr uint16_t ATI_PORT_SEGMENT = 0xC000;  // the video BIOS ROM
constexpr uint16_t ATI_PORT_OFFSET = 0x0010;

constexpr uint16_t CGA_SEGMENT = 0xB800;
constexpr uint16_t EGA_VGA_SEGMENT = 0xA000;

uint16_t ModeInfoWord(uint16_t at) {
    return static_cast<uint16_t>(Viewer().vbe_mode_info[at] | Viewer().vbe_mode_info[at + 1] << 8);
}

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

void RecordGeometry(int16_t width, int16_t height, int16_t bytes_per_line, uint16_t segment) {
    Viewer().geometry = ScreenGeometry{width, height, bytes_per_line, segment};
}

// Even lines in the first 8 KB, odd lines in the second.
void BuildCgaLineTable() {
    for (uint16_t n = 0; n < 200; ++n)
        Viewer().lines.narrow[n] = static_cast<uint16_t>((n >> 1) * 80 + (n & 1) * 0x2000);
}

void BuildLinearLineTable(uint16_t lines, uint16_t stride) {
    for (uint16_t n = 0; n < lines; ++n)
        Viewer().lines.narrow[n] = static_cast<uint16_t>(n * stride);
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

bool SetVesaMode() {
    if (pc::VbeControllerInfo(Viewer().vbe_controller_info) != VBE_SUCCESS) return false;
    pc::VbeSetMode(VESA_MODE_640_480_256);
    LoadDacPalette();
    pc::VbeModeInfo(VESA_MODE_640_480_256, Viewer().vbe_mode_info);
    Viewer().granularity_shift = GranularityShift();
    uint16_t lines = ModeInfoWord(VBE_Y_RESOLUTION);
    if (lines > LINE_TABLE_LINES) lines = LINE_TABLE_LINES;
    BuildWideEntries(lines, ModeInfoWord(VBE_BYTES_PER_SCAN_LINE), 0x10);
    Viewer().current_bank = -1;
    RecordGeometry(640, 480, 640, EGA_VGA_SEGMENT);
    return true;
}

}  // namespace

void BuildWideLineTable() {
    uint16_t lines = static_cast<uint16_t>(Viewer().geometry.height);
    if (lines > LINE_TABLE_LINES) lines = LINE_TABLE_LINES;
    BuildWideEntries(lines, static_cast<uint16_t>(Viewer().geometry.width), 0xFF);
}

uint16_t GranularityShift() {
    uint16_t granularity = ModeInfoWord(VBE_WIN_GRANULARITY);
    if (granularity == 0) return 0;
    switch (ModeInfoWord(VBE_WIN_SIZE) / granularity) {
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

bool SetGraphicsMode() {
    DisplayCode display = Viewer().display_code;
    int16_t bits = picture::Header().bits_per_pixel;
    if (!AcceptsPixelFormat(display, bits)) return false;

    switch (display) {
        case DISPLAY_CGA:
            BuildCgaLineTable();
            RecordGeometry(640, 200, 80, CGA_SEGMENT);
            pc::BiosSetMode(0x06);
            return true;
        case DISPLAY_EGA:
            BuildLinearLineTable(350, 80);
            pc::BiosSetMode(0x10);
            RecordGeometry(640, 350, 80, EGA_VGA_SEGMENT);
            if (bits != 1) SetSixteenColourPalette();
            return true;
        case DISPLAY_VGA:
            if (bits <= 4) {
                BuildLinearLineTable(480, 80);
                pc::BiosSetMode(0x12);
                RecordGeometry(640, 480, 80, EGA_VGA_SEGMENT);
                if (bits != 1) SetSixteenColourPalette();
            } else {
                BuildLinearLineTable(200, 320);
                pc::BiosSetMode(0x13);
                LoadDacPalette();
                RecordGeometry(320, 200, 320, EGA_VGA_SEGMENT);
            }
            return true;
        case DISPLAY_HERCULES:
            return true;  // programmed directly; not built yet, see the main sequence
        case DISPLAY_VESA:
            return SetVesaMode();
        default:  // the five chipsets: the BIOS mode number is the display code
            pc::BiosSetMode(static_cast<uint8_t>(display));
            if (display == DISPLAY_ATI)
                Viewer().ati_port = pc::PeekW(ATI_PORT_SEGMENT, ATI_PORT_OFFSET);
            LoadDacPalette();
            RecordGeometry(640, 480, 640, EGA_VGA_SEGMENT);
            BuildWideLineTable();
            return true;
    }
}

void RestoreTextMode() {
    if (Viewer().options.stay_in_graphics) return;
    pc::BiosSetMode(TEXT_MODE);
}
