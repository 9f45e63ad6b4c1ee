// Palette loading: through the BIOS for the 16-colour modes, straight to the DAC for 256; the
// fades, straight to the DAC.
#include "palette/palette.hpp"

#include "contract/displays.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "state.hpp"

namespace {

constexpr uint8_t SIXTEEN = 16;

// A vertical retrace lasts well under a millisecond; 32,768 status reads take some 30 ms on an
// ISA bus, short of one timer tick. A status port that never clears bit 3 (no VGA behind it,
// as on a Hercules card that detection took for one) thus costs that time, with interrupts
// off, instead of hanging the PC; and it costs it once: after one wait has run out, no DAC
// load of the run waits again, so that the fades' 512 loads take no longer than on a VGA.
constexpr uint16_t RETRACE_WAIT_READS = 0x8000;

using picture::DacValue;

// With a fade the palette first loaded is black: the working palette, cleared here, since its
// memory held the VESA controller information until now.
[[gnu::noinline]] const uint8_t* SourcePalette() {
    if (!Viewer().options.fade) return picture::Palette();
    uint8_t* working = Scratch().working_palette;
    __builtin_memset(working, 0, sizeof Scratch().working_palette);
    return working;
}

// Each component's intensity as the EGA's low (rgb) and high (RGB) signals: levels 1 and 3
// light the low signal, 2 and 3 the high.
uint8_t EgaBits(uint8_t component, uint8_t low_bit, uint8_t high_bit) {
    using picture::EGA_THRESHOLDS;
    if (component > EGA_THRESHOLDS[2]) return static_cast<uint8_t>(low_bit | high_bit);
    if (component > EGA_THRESHOLDS[1]) return high_bit;
    if (component > EGA_THRESHOLDS[0]) return low_bit;
    return 0;
}

uint8_t EgaColour(const uint8_t* entry) {
    return static_cast<uint8_t>(EgaBits(entry[0], 0x20, 0x04) | EgaBits(entry[1], 0x10, 0x02) |
                                EgaBits(entry[2], 0x08, 0x01));
}

}  // namespace

void SetSixteenColourPalette() {
    if (Viewer().display_code == DISPLAY_VGA) {
        const uint8_t* source = SourcePalette();
        for (uint8_t i = 0; i < SIXTEEN; ++i) {
            const uint8_t* entry = source + 3 * i;
            pc::BiosSetDacRegister(i, DacValue(entry[0]), DacValue(entry[1]), DacValue(entry[2]));
        }
        for (uint8_t i = 0; i < SIXTEEN; ++i) pc::BiosSetPaletteRegister(i, i);
        return;
    }
    const uint8_t* palette = picture::Palette();  // no fade on an EGA
    for (uint8_t i = 0; i < SIXTEEN; ++i) pc::BiosSetPaletteRegister(i, EgaColour(palette + 3 * i));
}

void LoadDacPalette() { ProgramDac(SourcePalette(), 256); }

void ProgramDac(const uint8_t* palette, uint16_t count) {
    ViewerState& v = Viewer();
    if (!v.retrace_never_ends) {
        pc::DisableInterrupts();
        pc::Port status = (pc::InB(ports::MISC_OUTPUT_READ) & ports::MISC_COLOUR_PORTS)
                              ? ports::INPUT_STATUS_COLOUR
                              : ports::INPUT_STATUS_MONO;
        uint16_t reads = RETRACE_WAIT_READS;
        while (pc::InB(status) & ports::STATUS_VERTICAL_RETRACE) {
            if (--reads == 0) {
                v.retrace_never_ends = FLAG_SET;
                break;
            }
            pc::Spin();
        }
        pc::EnableInterrupts();
    }

    pc::OutB(ports::PEL_MASK, 0xFF);
    static_assert(ports::DAC_DATA == pc::Next(ports::DAC_WRITE_INDEX));
    pc::WriteDacEntries(palette, count, ports::DAC_WRITE_INDEX);
}

// Step k lowers every picture byte by k ^ direction: 255 - k fading in (direction 0xFF), k fading
// out (0). Every step recomputes all 768 working bytes and programs the entries the picture's
// pixels can reach. A header of more than 8 bits per pixel (or a negative count, which the
// unsigned compare folds into the same case) gets all 256: the DAC has no more.
void Fade(uint8_t direction) {
    const uint8_t* picture = picture::Palette();
    uint8_t* working = Scratch().working_palette;
    const uint16_t bits = static_cast<uint16_t>(picture::Header().bits_per_pixel);
    const uint16_t count = static_cast<uint16_t>(bits >= 8 ? 256 : 1 << bits);
    for (uint16_t k = 0; k < 256; ++k) {
        const int16_t level = static_cast<int16_t>(k ^ direction);
        for (uint16_t j = 0; j < 768; ++j) {
            int16_t value = static_cast<int16_t>(picture[j] - level);
            working[j] = static_cast<uint8_t>(value < 0 ? 0 : value);
        }
        ProgramDac(working, count);
    }
}
