// The CRT controller's registers and the screen geometry they describe.
#include "pcsim/adapters/vga/crtc.hpp"

namespace pcsim::vga {

namespace {

constexpr uint8_t PROTECTED_LAST = 0x07;
constexpr uint8_t OVERFLOW_LINE_COMPARE_8 = 0x10;  // the one bit of register 7 not protected

// Bits each register implements: all of them. The VGA reads every register back; the EGA only
// the start address and the cursor location.
constexpr std::array<uint8_t, Crtc::REGISTER_COUNT> ALL_BITS = [] {
    std::array<uint8_t, Crtc::REGISTER_COUNT> bits{};
    bits.fill(0xFF);
    return bits;
}();
constexpr uint32_t EGA_READABLE = 1u << Crtc::START_ADDRESS_HIGH | 1u << Crtc::START_ADDRESS_LOW |
                                  1u << Crtc::CURSOR_LOCATION_HIGH |
                                  1u << Crtc::CURSOR_LOCATION_LOW;

}  // namespace

Crtc::Crtc(bool vga)
    : IndexedRegisterFile(ALL_BITS, vga ? ALL_READABLE : EGA_READABLE, vga), vga_(vga) {}

void Crtc::WriteData(uint8_t value) {
    // The VGA's protect bit locks registers 0-7, all but the line compare's bit 8.
    const uint8_t index = Index();
    if (vga_ && index <= PROTECTED_LAST && (Get(VERTICAL_RETRACE_END) & RETRACE_END_PROTECT)) {
        if (index == OVERFLOW)
            Set(OVERFLOW, static_cast<uint8_t>((Get(OVERFLOW) & ~OVERFLOW_LINE_COMPARE_8) |
                                               (value & OVERFLOW_LINE_COMPARE_8)));
        return;
    }
    IndexedRegisterFile::WriteData(value);
}

int Crtc::InterleavedScans() const {
    const uint8_t mode = Get(MODE_CONTROL);
    return ((mode & MODE_NO_CGA_INTERLEAVE) ? 1 : 2) *
           ((mode & MODE_NO_HERCULES_INTERLEAVE) ? 1 : 2);
}

int Crtc::DisplayedScanLines() const {
    int lines = Get(VERTICAL_DISPLAY_END);
    if (Get(OVERFLOW) & 0x02) lines |= 0x100;
    if (vga_ && (Get(OVERFLOW) & 0x40)) lines |= 0x200;
    return lines + 1;
}

uint32_t Crtc::Interleave(uint32_t address, int row_scan) const {
    const uint8_t mode = Get(MODE_CONTROL);
    if (!(mode & MODE_NO_CGA_INTERLEAVE))
        address = (address & ~0x2000u) | (static_cast<uint32_t>(row_scan) & 1u) << 13;
    if (!(mode & MODE_NO_HERCULES_INTERLEAVE))
        address = (address & ~0x4000u) | (static_cast<uint32_t>(row_scan >> 1) & 1u) << 14;
    return address;
}

uint32_t Crtc::StartAddress() const {
    return static_cast<uint32_t>(Get(START_ADDRESS_HIGH) << 8 | Get(START_ADDRESS_LOW));
}

int Crtc::AddressShift() const {
    if (vga_ && (Get(UNDERLINE_LOCATION) & UNDERLINE_DOUBLEWORD)) return 2;
    return (Get(MODE_CONTROL) & MODE_BYTE) ? 0 : 1;
}

}  // namespace pcsim::vga
