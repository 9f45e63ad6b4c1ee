// The Trident chip's extended sequencer registers: two banks of mode control, one bank register.
#include "pcsim/adapters/vga/trident.hpp"

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"

namespace pcsim::vga {

namespace {

// A step of one in the bank number moves the window by 64 KB.
constexpr uint32_t BANK_UNIT = 0x10000;

}  // namespace

// Must run before Packed() or a new-mode bank write, since both go through adapter_. The callbacks
// hold this, so the chip has to stay at the same address for as long as the sequencer can call
// them.
void Trident::Attach(VgaAdapter& adapter) {
    adapter_ = &adapter;
    adapter.Seq().Extend({[this](uint8_t index) { return Read(index); },
                          [this](uint8_t index, uint8_t value) { return Write(index, value); }});
}

void Trident::SetExtendedMode(bool on) {
    extended_ = on;
    // Goes back to bank 0, because Bank() flips bit 1 again; a stored 0 would mean bank 2.
    new_control_2_ = BANK_INVERT;
}

std::optional<PackedWindows> Trident::Packed() const {
    // One bank register serves reads and writes, so both bases are equal: bank 3 puts them at
    // 0x30000.
    return Windows(extended_, *adapter_, Bank() * BANK_UNIT, Bank() * BANK_UNIT);
}

std::optional<uint8_t> Trident::Read(uint8_t index) {
    switch (index) {
        case VERSION:
            new_mode_ = true;
            return version_;
        case MODE_CONTROL_1:
            return new_mode_ ? new_control_1_ : old_control_1_;
        case MODE_CONTROL_2:
            return new_mode_ ? new_control_2_ : old_control_2_;
        default:
            return std::nullopt;
    }
}

bool Trident::Write(uint8_t index, uint8_t value) {
    switch (index) {
        case VERSION:
            new_mode_ = false;  // any write selects the old-mode registers
            return true;
        case MODE_CONTROL_1:
            (new_mode_ ? new_control_1_ : old_control_1_) = value;
            return true;
        case MODE_CONTROL_2:
            // In old mode this index reaches a plain register, so the bank neither moves nor is
            // recorded.
            if (!new_mode_) {
                old_control_2_ = value;
                return true;
            }
            // Kept as written so that it reads back unchanged; Bank() decodes it, 0x03 giving bank
            // 1 and 0x01 bank 3.
            new_control_2_ = value;
            adapter_->NoteBankChange(SEQUENCER_INDEX, Bank() * BANK_UNIT, Bank() * BANK_UNIT);
            return true;
        default:
            return false;
    }
}

}  // namespace pcsim::vga
