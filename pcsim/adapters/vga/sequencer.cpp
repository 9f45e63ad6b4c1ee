// The sequencer's index/data pair; indexes past its five registers belong to a chip or to nobody.
#include "pcsim/adapters/vga/sequencer.hpp"

namespace pcsim::vga {

namespace {

// Bits each register implements; the others read back as 0. The EGA lacks chain-4 and the
// screen-off bit.
constexpr std::array<uint8_t, Sequencer::REGISTER_COUNT> VGA_BITS = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
constexpr std::array<uint8_t, Sequencer::REGISTER_COUNT> EGA_BITS = {0x03, 0x1F, 0x0F, 0x0F, 0x07};

}  // namespace

Sequencer::Sequencer(bool vga) : vga_(vga) {}

std::optional<uint8_t> Sequencer::ReadIndex() const {
    if (!vga_) return std::nullopt;
    return index_;
}

void Sequencer::Set(uint8_t index, uint8_t value) {
    registers_[index] = value & (vga_ ? VGA_BITS : EGA_BITS)[index];
}

void Sequencer::WriteData(uint8_t value) {
    if (index_ < REGISTER_COUNT) {
        Set(index_, value);
        return;
    }
    extension_.Write(index_, value);
}

std::optional<uint8_t> Sequencer::ReadData() {
    // A chip's register may answer even where the plain unit is write-only.
    if (index_ >= REGISTER_COUNT) return extension_.Read(index_);
    if (!vga_) return std::nullopt;
    return registers_[index_];
}

}  // namespace pcsim::vga
