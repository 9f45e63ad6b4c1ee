// The sequencer's register file; indexes past its five registers belong to a chip or to nobody.
#include "pcsim/adapters/vga/sequencer.hpp"

namespace pcsim::vga {

namespace {

// Bits each register implements; the others read back as 0. The EGA lacks chain-4 and the
// screen-off bit.
constexpr std::array<uint8_t, Sequencer::REGISTER_COUNT> VGA_BITS = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
constexpr std::array<uint8_t, Sequencer::REGISTER_COUNT> EGA_BITS = {0x03, 0x1F, 0x0F, 0x0F, 0x07};

}  // namespace

Sequencer::Sequencer(bool vga)
    : IndexedRegisterFile(vga ? VGA_BITS : EGA_BITS, vga ? ALL_READABLE : 0, vga) {}

}  // namespace pcsim::vga
