// The ATI chip's extended register port and the bank field of register B2h.
#include "pcsim/adapters/vga/ati.hpp"

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/adapters/vga/video_bios.hpp"
#include "pcsim/machine.hpp"

namespace pcsim::vga {

namespace {

// Selects a 64 KB video memory bank through an index and data port pair. The index port latches a
// register number, and data accesses reach that register while it lies in A0h-BFh. Attach must
// come before Packed or a bank write, as both use the adapter it stores.
constexpr char SIGNATURE[] = {'7', '6', '1', '2', '9', '5', '5', '2', '0'};
constexpr uint8_t PORT_WORD[] = {ATI_EXTENDED_INDEX & 0xFF, ATI_EXTENDED_INDEX >> 8};
constexpr uint8_t BANK_FIELD = 0x1E;
constexpr uint32_t BANK_UNIT = 0x10000;

}  // namespace

void Ati::Attach(VgaAdapter& adapter) {
    adapter_ = &adapter;
    Machine& machine = adapter.Host();
    machine.WriteRom(VgaBios::ROM_BASE + PORT_WORD_OFFSET, PORT_WORD, sizeof PORT_WORD);
    machine.WriteRom(VgaBios::ROM_BASE + SIGNATURE_OFFSET, SIGNATURE, sizeof SIGNATURE);
}

void Ati::SetExtendedMode(bool on) {
    extended_ = on;
    // Clears only the bank bits, so either mode change selects bank 0 and keeps the register's
    // other bits.
    registers_[BANK_REGISTER - FIRST_EXTENDED] &= static_cast<uint8_t>(~BANK_FIELD);
}

std::optional<PackedWindows> Ati::Packed() const {
    return Windows(extended_, *adapter_, Bank() * BANK_UNIT, Bank() * BANK_UNIT);
}

std::optional<uint8_t> Ati::In(uint16_t port) {
    if (port == ATI_EXTENDED_INDEX) return index_;
    // The range check comes first because Extended subtracts A0h from the index unchecked.
    if (port == ATI_EXTENDED_DATA && Implemented(index_)) return Extended(index_);
    return std::nullopt;
}

bool Ati::Out(uint16_t port, uint8_t value) {
    if (port == ATI_EXTENDED_INDEX) {
        index_ = value;
        return true;
    }
    if (port != ATI_EXTENDED_DATA || !Implemented(index_)) return false;
    // Stored before the note below, since Bank() reads it back: value 0x06 is bank 3, base
    // 0x30000.
    registers_[index_ - FIRST_EXTENDED] = value;
    if (index_ == BANK_REGISTER)
        adapter_->NoteBankChange(ATI_EXTENDED_INDEX, Bank() * BANK_UNIT, Bank() * BANK_UNIT);
    return true;
}

}  // namespace pcsim::vga
