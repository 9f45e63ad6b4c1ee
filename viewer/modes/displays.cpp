// The display records. A display's behaviour lives in its row here: adding a display adds a row.
//
// The rows run in the order in which the super VGA probes are tried (the first that answers
// wins, so VESA comes first); the base adapters, which the adapter tests find, come before them.
// The help lists the displays in an order of its own, given by each row's help rank.
#include "modes/displays.hpp"

#include "modes/bank.hpp"
#include "modes/hercules.hpp"
#include "modes/mode_set.hpp"
#include "picture/header.hpp"
#include "state.hpp"

namespace {

constexpr ScreenGeometry SUPER_VGA_640_480{640, 480, 640, EGA_VGA_SEGMENT};

// Each display's modes. The BIOS mode is set through video BIOS function 00h unless the display
// has a set-up; the geometry is width, height, bytes per line and video segment.
// clang-format off
//                                   takes               BIOS  line layout                      palette                       geometry
constexpr ModeRow CGA_MODES[]      = {{Takes::ONE_BIT,     0x06, LineLayout::CGA_INTERLEAVE,      PaletteLoad::NONE,            {640, 200, 80, CGA_SEGMENT}}};
constexpr ModeRow EGA_MODES[]      = {{Takes::UP_TO_FOUR,  0x10, LineLayout::LINEAR,              PaletteLoad::SIXTEEN_COLOURS, {640, 350, 80, EGA_VGA_SEGMENT}}};
constexpr ModeRow VGA_MODES[]      = {{Takes::UP_TO_FOUR,  0x12, LineLayout::LINEAR,              PaletteLoad::SIXTEEN_COLOURS, {640, 480, 80, EGA_VGA_SEGMENT}},
                                      // a larger picture is cut to the top-left 320 x 200
                                      {Takes::ABOVE_FOUR,  0x13, LineLayout::LINEAR,              PaletteLoad::DAC,             {320, 200, 320, EGA_VGA_SEGMENT}}};
// Programmed directly by its set-up, without the BIOS.
constexpr ModeRow HERCULES_MODES[] = {{Takes::ONE_BIT,     0,    LineLayout::HERCULES_INTERLEAVE, PaletteLoad::NONE,            {720, 348, 90, HERCULES_SEGMENT}}};
// Mode 101h: the set-up enters it, loads the palette and sets the line rule from the mode
// information.
constexpr ModeRow VESA_MODES[]     = {{Takes::EVERY_DEPTH, 0,    LineLayout::NONE,                PaletteLoad::NONE,            SUPER_VGA_640_480}};
// The five chips' 640 x 480 x 256 modes: the BIOS mode number is the display code.
constexpr ModeRow PARADISE_MODES[] = {{Takes::EVERY_DEPTH, 0x5F, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
constexpr ModeRow ATI_MODES[]      = {{Takes::EVERY_DEPTH, 0x62, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
constexpr ModeRow TRIDENT_MODES[]  = {{Takes::EVERY_DEPTH, 0x5D, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
constexpr ModeRow OAK_MODES[]      = {{Takes::EVERY_DEPTH, 0x53, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
constexpr ModeRow TSENG_MODES[]    = {{Takes::EVERY_DEPTH, 0x2E, LineLayout::WIDE,                PaletteLoad::DAC,             SUPER_VGA_640_480}};
// clang-format on

template <uint8_t N>
constexpr uint8_t Count(const ModeRow (&)[N]) {
    return N;
}

#define HELP(text) "       " text "\r\n$"

}  // namespace

// clang-format off
constexpr DisplayRecord DISPLAYS[DISPLAY_COUNT] = {
    // code, switch, help rank, modes (count), help line,
    //     modes, set-up, bank, probe
    {DISPLAY_CGA, {'/', 'C', 'G', 'A'}, 0, Count(CGA_MODES),
     HELP("/CGA - CGA card"),
     CGA_MODES, nullptr, nullptr, nullptr},
    {DISPLAY_EGA, {'/', 'E', 'G', 'A'}, 1, Count(EGA_MODES),
     HELP("/EGA - EGA card"),
     EGA_MODES, nullptr, nullptr, nullptr},
    {DISPLAY_VGA, {'/', 'V', 'G', 'A'}, 2, Count(VGA_MODES),
     HELP("/VGA - VGA and super VGA cards"),
     VGA_MODES, nullptr, nullptr, nullptr},
    {DISPLAY_HERCULES, {'/', 'H', 'E', 'R'}, 3, Count(HERCULES_MODES),
     HELP("/HER - Hercules monochrome card"),
     HERCULES_MODES, SetHerculesGraphics, nullptr, nullptr},
    {DISPLAY_VESA, {'/', 'V', 'S', 'A'}, 9, Count(VESA_MODES),
     HELP("/VSA - VESA 640 by 480 - 512K or better"),
     VESA_MODES, SetVesaMode, VesaBank, ProbeVesa},
    {DISPLAY_PARADISE, {'/', 'P', 'A', 'R'}, 4, Count(PARADISE_MODES),
     HELP("/PAR - Paradise super VGA 640 by 480 - 512K or better"),
     PARADISE_MODES, nullptr, ParadiseBank, ProbeParadise},
    {DISPLAY_ATI, {'/', 'A', 'T', 'I'}, 6, Count(ATI_MODES),
     HELP("/ATI - ATI super VGA 640 by 480 - 512K or better"),
     ATI_MODES, SetAtiMode, AtiBank, ProbeAti},
    {DISPLAY_TRIDENT, {'/', 'T', 'R', 'I'}, 7, Count(TRIDENT_MODES),
     HELP("/TRI - Trident 8900 super VGA 640 by 480 - 512K or better"),
     TRIDENT_MODES, nullptr, TridentBank, ProbeTrident},
    {DISPLAY_OAK, {'/', 'O', 'A', 'K'}, 5, Count(OAK_MODES),
     HELP("/OAK - Oak Technologies super VGA 640 by 480 - 512K or better"),
     OAK_MODES, nullptr, OakBank, ProbeOak},
    {DISPLAY_TSENG, {'/', 'T', 'N', 'G'}, 8, Count(TSENG_MODES),
     HELP("/TNG - Tseng Labs 4000 super VGA 640 by 480 - 512K or better"),
     TSENG_MODES, nullptr, TsengBank, ProbeTseng},
};
// clang-format on

namespace {

constexpr bool SameSwitch(const char* a, const char* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Each help line names its own switch; ranks and switches are each used once, so at most one
// record matches a command-line window and the help lists every display once. A chip's banked
// mode is the BIOS mode of its display code. Exactly the super VGA displays are banked and probed.
constexpr bool RecordsAreConsistent() {
    for (uint8_t i = 0; i < DISPLAY_COUNT; ++i) {
        const DisplayRecord& d = DISPLAYS[i];
        if (!SameSwitch(d.help_line + 7, d.switch_name) || d.switch_name[1] == 'W') return false;
        if (d.help_rank >= DISPLAY_COUNT) return false;
        if ((d.bank == nullptr) != (d.probe == nullptr)) return false;
        for (uint8_t m = 0; m < d.mode_count; ++m)
            if (d.modes[m].lines == LineLayout::WIDE && d.modes[m].bios_mode != d.code)
                return false;
        for (uint8_t j = 0; j < i; ++j) {
            const DisplayRecord& e = DISPLAYS[j];
            if (e.code == d.code || e.help_rank == d.help_rank) return false;
            if (SameSwitch(e.switch_name, d.switch_name)) return false;
        }
    }
    return true;
}
static_assert(RecordsAreConsistent());

}  // namespace

const DisplayRecord* FindDisplay(DisplayCode code) {
    for (const DisplayRecord& display : DISPLAYS)
        if (display.code == code) return &display;
    return nullptr;
}

void ChooseDisplay(const DisplayRecord& display) {
    const bool banked = display.bank != nullptr && picture::Header().bits_per_pixel > 4;
    Viewer().display_code = display.bank != nullptr && !banked ? DISPLAY_VGA : display.code;
    Viewer().options.wide_table = banked ? FLAG_SET : 0;
}
