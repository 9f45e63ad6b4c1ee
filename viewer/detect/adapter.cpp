// Adapter detection: from the most capable adapter down, the first test that succeeds decides.
#include "detect/adapter.hpp"

#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "state.hpp"
#include "types/geometry.hpp"

namespace {

constexpr uint8_t STATE_INFORMATION_FUNCTION = 0x1B;  // answered by every VGA BIOS
// Function 12h's BL on entry; an EGA or VGA BIOS replaces it with its memory size.
constexpr uint8_t EGA_INFORMATION = 0x10;
using picture::MONOCHROME_TEXT_MODE;
constexpr uint8_t HERCULES_VSYNC = 0x80;  // toggles on a Hercules, steady on an MDA

}  // namespace

uint32_t ReadTicks() { return pc::BiosTicks(); }

bool TestVideoRam(uint16_t segment) {
    uint16_t pattern = 0xFF00;
    for (uint16_t i = 0; i < 16; ++i) {
        uint16_t offset = static_cast<uint16_t>(2 * i);
        pc::PokeW(segment, offset, pattern);
        if (pc::PeekW(segment, offset) != pattern) return false;
        pattern = static_cast<uint16_t>(~pattern);
    }
    return true;
}

bool TestHercules() {
    for (;;) {
        uint32_t reference = ReadTicks();
        if (pc::InB(ports::INPUT_STATUS_MONO) & HERCULES_VSYNC) return true;
        if (ReadTicks() != reference) return false;
        pc::Spin();
    }
}

void DetectAdapter() {
    if (pc::BiosStateInfo(Scratch().state_buffer) == STATE_INFORMATION_FUNCTION) {
        Viewer().display_code = DISPLAY_VGA;
    } else if (pc::BiosEgaInformation() != EGA_INFORMATION || TestVideoRam(EGA_VGA_SEGMENT)) {
        // An EGA's BIOS answers function 12h, and in text mode a real EGA maps no memory at
        // A000; the memory test stays for cards whose BIOS keeps quiet.
        Viewer().display_code = DISPLAY_EGA;
    } else if (pc::BiosGetMode() == MONOCHROME_TEXT_MODE) {
        Viewer().display_code = TestHercules() ? DISPLAY_HERCULES : DISPLAY_NONE;
    } else {
        Viewer().display_code = DISPLAY_CGA;
    }
}
