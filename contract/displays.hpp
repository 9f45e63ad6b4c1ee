// What a display is: its code, switch and help line, its graphics modes with the depths each
// takes, their screens and colours, and the rules that choose one. The viewer's display records
// add their hooks to these rows; the converter, the tools' texts and the file checks read them.
#pragma once

#include <stdint.h>

#include "contract/load_image.hpp"

namespace picture {

// The display the viewer drives. The super VGA codes equal the number of their graphics mode.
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

// Every code above the VGA's is a super VGA's: a chip's banked 640 x 480 x 256 mode, or VESA's.
constexpr bool IsSuperVga(DisplayCode code) { return code > DISPLAY_VGA; }

constexpr uint16_t EGA_VGA_SEGMENT = 0xA000;  // also the super VGA window
constexpr uint16_t CGA_SEGMENT = 0xB800;
constexpr uint16_t HERCULES_SEGMENT = 0xB000;    // graphics page 0, and the text screen
constexpr uint16_t VIDEO_BIOS_SEGMENT = 0xC000;  // the video BIOS ROM

// The BIOS text modes: 80 x 25 in colour, and the monochrome cards' (the MDA's and Hercules').
constexpr uint8_t COLOUR_TEXT_MODE = 0x03;
constexpr uint8_t MONOCHROME_TEXT_MODE = 0x07;

struct ScreenGeometry {
    int16_t width = 0;           // pixels; the wide table's line stride
    int16_t height = 0;          // lines
    int16_t bytes_per_line = 0;  // the most a row may fill
    uint16_t video_segment = 0;
};

// Where a mode's lines start in video memory. The unbanked layouts come first, each valued by
// how many low bits of the line number pick an 8 KB bank: line n starts at
// (n >> value) * bytes per line + (n AND (2^value - 1)) * 0x2000.
enum class LineLayout : uint8_t {
    LINEAR = 0,               // line n at n * bytes per line
    CGA_INTERLEAVE = 1,       // even lines in the first 8 KB, odd lines in the second
    HERCULES_INTERLEAVE = 2,  // four 8 KB banks, each holding every fourth line
    NONE,                     // given by the display's set-up
    WIDE,                     // banked: line n at byte n * width of video memory
};

// How a mode's colours are loaded: not at all (the set bits are lit), the 16 colours through
// the BIOS (on a VGA its DAC registers, elsewhere the palette registers from the EGA's 64), or
// all 256 straight to the DAC.
enum class PaletteLoad : uint8_t { NONE, SIXTEEN_COLOURS, DAC };

// The pictures a mode takes, by their bits per pixel.
enum class Takes : uint8_t {
    ONE_BIT,      // exactly 1
    UP_TO_FOUR,   // 4 or fewer
    ABOVE_FOUR,   // more than 4
    EVERY_DEPTH,  // any
};

constexpr bool Accepts(Takes takes, int16_t bits_per_pixel) {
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

// One graphics mode.
struct ModeRow {
    Takes takes;
    uint8_t bios_mode;  // video BIOS function 00h, unless the display has a set-up
    LineLayout lines;
    PaletteLoad palette;  // the 16-colour load is skipped for monochrome pictures
    ScreenGeometry geometry;
};

constexpr ScreenGeometry SUPER_VGA_640_480{640, 480, 640, EGA_VGA_SEGMENT};

// Each display's modes. The BIOS mode is set through video BIOS function 00h unless the display
// has a set-up; the geometry is width, height, bytes per line and video segment.
// clang-format off
//                                          takes               BIOS  line layout                      palette                       geometry
inline constexpr ModeRow CGA_MODES[]      = {{Takes::ONE_BIT,     0x06, LineLayout::CGA_INTERLEAVE,      PaletteLoad::NONE,            {640, 200, 80, CGA_SEGMENT}}};
inline constexpr ModeRow EGA_MODES[]      = {{Takes::UP_TO_FOUR,  0x10, LineLayout::LINEAR,              PaletteLoad::SIXTEEN_COLOURS, {640, 350, 80, EGA_VGA_SEGMENT}}};
inline constexpr ModeRow VGA_MODES[]      = {{Takes::UP_TO_FOUR,  0x12, LineLayout::LINEAR,              PaletteLoad::SIXTEEN_COLOURS, {640, 480, 80, EGA_VGA_SEGMENT}},
                                             // a larger picture is cut to the top-left 320 x 200
                                             {Takes::ABOVE_FOUR,  0x13, LineLayout::LINEAR,              PaletteLoad::DAC,             {320, 200, 320, EGA_VGA_SEGMENT}}};
// Programmed directly by its set-up, without the BIOS.
inline constexpr ModeRow HERCULES_MODES[] = {{Takes::ONE_BIT,     0,    LineLayout::HERCULES_INTERLEAVE, PaletteLoad::NONE,            {720, 348, 90, HERCULES_SEGMENT}}};
// Mode 101h: the set-up enters it, loads the palette and sets the line rule from the mode
// information.
inline constexpr ModeRow VESA_MODES[]     = {{Takes::EVERY_DEPTH, 0,    LineLayout::NONE,                PaletteLoad::NONE,            SUPER_VGA_640_480}};
// The five chips' 640 x 480 x 256 modes: the BIOS mode number is the display code.
inline constexpr ModeRow PARADISE_MODES[] = {{Takes::EVERY_DEPTH, 0x5F, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
inline constexpr ModeRow ATI_MODES[]      = {{Takes::EVERY_DEPTH, 0x62, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
inline constexpr ModeRow TRIDENT_MODES[]  = {{Takes::EVERY_DEPTH, 0x5D, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
inline constexpr ModeRow OAK_MODES[]      = {{Takes::EVERY_DEPTH, 0x53, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
inline constexpr ModeRow TSENG_MODES[]    = {{Takes::EVERY_DEPTH, 0x2E, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
// clang-format on

// One display, as the viewer's command line, help text and mode setting see it.
struct Display {
    DisplayCode code;
    char switch_name[4];  // the command-line switch that forces the display
    uint8_t help_rank;    // its line's place in the help text
    uint8_t mode_count;
    const char* help_line;
    const ModeRow* modes;  // the first that takes the picture's bits per pixel is entered
};

template <uint8_t N>
constexpr uint8_t CountOf(const ModeRow (&)[N]) {
    return N;
}

#define PICTURE_HELP_LINE(text) "       " text "\r\n$"

constexpr uint8_t DISPLAY_COUNT = 10;

// The rows run in the order in which the super VGA probes are tried (the first that answers
// wins, so VESA comes first); the base adapters, which the adapter tests find, come before them.
// The help lists the displays in an order of its own, given by each row's help rank.
// clang-format off
inline constexpr Display DISPLAYS[DISPLAY_COUNT] = {
    // code, switch, help rank, modes (count), help line, modes
    {DISPLAY_CGA, {'/', 'C', 'G', 'A'}, 0, CountOf(CGA_MODES),
     PICTURE_HELP_LINE("/CGA - CGA card"), CGA_MODES},
    {DISPLAY_EGA, {'/', 'E', 'G', 'A'}, 1, CountOf(EGA_MODES),
     PICTURE_HELP_LINE("/EGA - EGA card"), EGA_MODES},
    {DISPLAY_VGA, {'/', 'V', 'G', 'A'}, 2, CountOf(VGA_MODES),
     PICTURE_HELP_LINE("/VGA - VGA and super VGA cards"), VGA_MODES},
    {DISPLAY_HERCULES, {'/', 'H', 'E', 'R'}, 3, CountOf(HERCULES_MODES),
     PICTURE_HELP_LINE("/HER - Hercules monochrome card"), HERCULES_MODES},
    {DISPLAY_VESA, {'/', 'V', 'S', 'A'}, 9, CountOf(VESA_MODES),
     PICTURE_HELP_LINE("/VSA - VESA 640 by 480 - 512K or better"), VESA_MODES},
    {DISPLAY_PARADISE, {'/', 'P', 'A', 'R'}, 4, CountOf(PARADISE_MODES),
     PICTURE_HELP_LINE("/PAR - Paradise super VGA 640 by 480 - 512K or better"), PARADISE_MODES},
    {DISPLAY_ATI, {'/', 'A', 'T', 'I'}, 6, CountOf(ATI_MODES),
     PICTURE_HELP_LINE("/ATI - ATI super VGA 640 by 480 - 512K or better"), ATI_MODES},
    {DISPLAY_TRIDENT, {'/', 'T', 'R', 'I'}, 7, CountOf(TRIDENT_MODES),
     PICTURE_HELP_LINE("/TRI - Trident 8900 super VGA 640 by 480 - 512K or better"),
     TRIDENT_MODES},
    {DISPLAY_OAK, {'/', 'O', 'A', 'K'}, 5, CountOf(OAK_MODES),
     PICTURE_HELP_LINE("/OAK - Oak Technologies super VGA 640 by 480 - 512K or better"),
     OAK_MODES},
    {DISPLAY_TSENG, {'/', 'T', 'N', 'G'}, 8, CountOf(TSENG_MODES),
     PICTURE_HELP_LINE("/TNG - Tseng Labs 4000 super VGA 640 by 480 - 512K or better"),
     TSENG_MODES},
};
// clang-format on

#undef PICTURE_HELP_LINE

// Where the switch's letters begin in a help line.
constexpr uint8_t HELP_LINE_INDENT = 7;

// The row of a display code, or nullptr.
constexpr const Display* FindDisplayRow(DisplayCode code) {
    for (const Display& display : DISPLAYS)
        if (display.code == code) return &display;
    return nullptr;
}

// The displays' names, as the host tools write them (the viewer writes its help lines instead).
struct DisplayName {
    DisplayCode code;
    const char* name;
};
inline constexpr DisplayName DISPLAY_NAMES[DISPLAY_COUNT] = {
    {DISPLAY_CGA, "CGA"},           {DISPLAY_EGA, "EGA"},         {DISPLAY_VGA, "VGA"},
    {DISPLAY_HERCULES, "Hercules"}, {DISPLAY_VESA, "VESA"},       {DISPLAY_PARADISE, "Paradise"},
    {DISPLAY_ATI, "ATI"},           {DISPLAY_TRIDENT, "Trident"}, {DISPLAY_OAK, "Oak"},
    {DISPLAY_TSENG, "Tseng Labs"},
};

// The display's name, or nullptr for a code that names none.
constexpr const char* NameOf(DisplayCode code) {
    for (const DisplayName& n : DISPLAY_NAMES)
        if (n.code == code) return n.name;
    return nullptr;
}

// The display's first mode that takes a picture of this many bits per pixel, or nullptr.
constexpr const ModeRow* ModeFor(const Display& display, int16_t bits_per_pixel) {
    for (uint8_t i = 0; i < display.mode_count; ++i)
        if (Accepts(display.modes[i].takes, bits_per_pixel)) return &display.modes[i];
    return nullptr;
}

// Without a forced display, a picture of more than 4 bits per pixel that is larger than the
// VGA's 320 x 200 asks for a super VGA: only then are the super VGA probes tried.
constexpr bool WantsSuperVga(int16_t width, int16_t height, int16_t bits_per_pixel) {
    return bits_per_pixel > 4 && (width > 320 || height > 200);
}
// The same rule on the viewer's header, read field by field as the viewer reads it.
constexpr bool WantsSuperVga(const PictureHeader& header) {
    return header.bits_per_pixel > 4 && (header.width > 320 || header.height > 200);
}

// The display the viewer drives, found on its own (no switch) on a card that is `card`: a super
// VGA shows only the pictures that ask for one, and every other on its VGA. (The adapter tests
// find the VGA; the probes then find the chip.)
constexpr DisplayCode DisplayChosen(DisplayCode card, int16_t width, int16_t height,
                                    int16_t bits_per_pixel) {
    if (IsSuperVga(card) && !WantsSuperVga(width, height, bits_per_pixel)) return DISPLAY_VGA;
    return card;
}

// A forced super VGA display shows pictures of 4 bits per pixel or fewer on its VGA, which its
// banked 256-colour mode does not show.
constexpr DisplayCode DisplayForced(DisplayCode forced, int16_t bits_per_pixel) {
    return IsSuperVga(forced) && bits_per_pixel <= 4 ? DISPLAY_VGA : forced;
}

// The colours a mode shows for a picture: its set bits lit (a monochrome picture, whose palette
// is not loaded), 16 of the EGA's 64, or free colours through the VGA's DAC.
enum class PaletteKind : uint8_t { MONOCHROME, EGA_64, FREE };

constexpr PaletteKind ColoursOf(DisplayCode code, const ModeRow& mode, int16_t bits_per_pixel) {
    if (bits_per_pixel == 1) return PaletteKind::MONOCHROME;
    if (mode.palette == PaletteLoad::SIXTEEN_COLOURS && code != DISPLAY_VGA)
        return PaletteKind::EGA_64;
    return PaletteKind::FREE;
}

// A palette byte is 8 bits of intensity; the DAC takes the top 6, without rounding.
constexpr uint8_t DacValue(uint8_t component) { return static_cast<uint8_t>(component >> 2); }

// The EGA shows each of red, green and blue at one of four levels, from its low and high
// signals: a palette byte above EGA_THRESHOLDS[k] reaches level k + 1.
inline constexpr uint8_t EGA_THRESHOLDS[3] = {0x33, 0x77, 0xBB};

constexpr uint8_t EgaLevel(uint8_t component) {
    return component > EGA_THRESHOLDS[2]   ? 3
           : component > EGA_THRESHOLDS[1] ? 2
           : component > EGA_THRESHOLDS[0] ? 1
                                           : 0;
}

// The rows' consistency, as the viewer relies on it: each help line names its own switch,
// ranks and switches are each used once (so at most one row matches a command-line window, and
// the help lists every display once), a chip's banked mode is the BIOS mode of its display code,
// and every display has a mode for every depth it is chosen for.
constexpr bool SameSwitch(const char* a, const char* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

constexpr bool DisplaysAreConsistent() {
    for (uint8_t i = 0; i < DISPLAY_COUNT; ++i) {
        const Display& d = DISPLAYS[i];
        if (!SameSwitch(d.help_line + HELP_LINE_INDENT, d.switch_name) || d.switch_name[1] == 'W')
            return false;
        if (d.help_rank >= DISPLAY_COUNT) return false;
        for (uint8_t m = 0; m < d.mode_count; ++m)
            if (d.modes[m].lines == LineLayout::WIDE && d.modes[m].bios_mode != d.code)
                return false;
        if (IsSuperVga(d.code) && !ModeFor(d, 8)) return false;
        for (uint8_t j = 0; j < i; ++j) {
            const Display& e = DISPLAYS[j];
            if (e.code == d.code || e.help_rank == d.help_rank) return false;
            if (SameSwitch(e.switch_name, d.switch_name)) return false;
        }
    }
    return true;
}
static_assert(DisplaysAreConsistent());
static_assert(EgaLevel(0x33) == 0 && EgaLevel(0x34) == 1 && EgaLevel(0xBC) == 3);

}  // namespace picture
