// The CRT controller's registers and the screen geometry they describe.
#include "pcsim/adapters/vga/crtc.hpp"

namespace pcsim::vga {

namespace {

constexpr uint8_t PROTECTED_LAST = 0x07;
constexpr uint8_t OVERFLOW_LINE_COMPARE_8 = 0x10;  // the one bit of register 7 not protected

}  // namespace

Crtc::Crtc(bool vga) : vga_(vga) {}

std::optional<uint8_t> Crtc::ReadIndex() const {
    if (!vga_) return std::nullopt;
    return index_;
}

void Crtc::WriteData(uint8_t value) {
    if (index_ >= REGISTER_COUNT) {
        extension_.Write(index_, value);
        return;
    }
    if (vga_ && index_ <= PROTECTED_LAST &&
        (registers_[VERTICAL_RETRACE_END] & RETRACE_END_PROTECT)) {
        if (index_ == OVERFLOW)
            registers_[OVERFLOW] =
                static_cast<uint8_t>((registers_[OVERFLOW] & ~OVERFLOW_LINE_COMPARE_8) |
                                     (value & OVERFLOW_LINE_COMPARE_8));
        return;
    }
    registers_[index_] = value;
}

std::optional<uint8_t> Crtc::ReadData() {
    if (index_ >= REGISTER_COUNT) return extension_.Read(index_);
    if (vga_) return registers_[index_];
    if (index_ >= START_ADDRESS_HIGH && index_ <= CURSOR_LOCATION_LOW) return registers_[index_];
    return std::nullopt;
}

int Crtc::InterleavedScans() const {
    const uint8_t mode = registers_[MODE_CONTROL];
    return ((mode & MODE_NO_CGA_INTERLEAVE) ? 1 : 2) *
           ((mode & MODE_NO_HERCULES_INTERLEAVE) ? 1 : 2);
}

int Crtc::DisplayedScanLines() const {
    int lines = registers_[VERTICAL_DISPLAY_END];
    if (registers_[OVERFLOW] & 0x02) lines |= 0x100;
    if (vga_ && (registers_[OVERFLOW] & 0x40)) lines |= 0x200;
    return lines + 1;
}

uint32_t Crtc::Interleave(uint32_t address, int row_scan) const {
    const uint8_t mode = registers_[MODE_CONTROL];
    if (!(mode & MODE_NO_CGA_INTERLEAVE)) address = (address & ~0x2000u) | (row_scan & 1u) << 13;
    if (!(mode & MODE_NO_HERCULES_INTERLEAVE))
        address = (address & ~0x4000u) | ((row_scan >> 1) & 1u) << 14;
    return address;
}

uint32_t Crtc::StartAddress() const {
    return static_cast<uint32_t>(registers_[START_ADDRESS_HIGH] << 8 |
                                 registers_[START_ADDRESS_LOW]);
}

int Crtc::AddressShift() const {
    if (vga_ && (registers_[UNDERLINE_LOCATION] & UNDERLINE_DOUBLEWORD)) return 2;
    return (registers_[MODE_CONTROL] & MODE_BYTE) ? 0 : 1;
}

}  // namespace pcsim::vga
