// The Oak chip's index and data ports at 0x3DE and 0x3DF and its split read/write bank.
#include "pcsim/adapters/vga/oak.hpp"

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"

namespace pcsim::vga {

namespace {

constexpr uint32_t BANK_UNIT = 0x10000;

uint32_t WriteBase(uint8_t bank) { return (bank & 0x0F) * BANK_UNIT; }
uint32_t ReadBase(uint8_t bank) { return (bank >> 4) * BANK_UNIT; }

}  // namespace

void Oak::SetExtendedMode(bool on) {
    extended_ = on;
    registers_[BANK_REGISTER] = 0;
}

std::optional<PackedWindows> Oak::Packed() const {
    const uint8_t bank = registers_[BANK_REGISTER];
    return Windows(extended_, *adapter_, ReadBase(bank), WriteBase(bank));
}

// The index port reads back its five index bits under the chip's identification.
std::optional<uint8_t> Oak::In(uint16_t port) {
    if (port == OAK_INDEX) return static_cast<uint8_t>(CHIP_ID | index_);
    if (port == OAK_DATA) return registers_[index_];
    return std::nullopt;
}

bool Oak::Out(uint16_t port, uint8_t value) {
    if (port == OAK_INDEX) {
        index_ = value & INDEX_BITS;
        return true;
    }
    if (port != OAK_DATA) return false;
    registers_[index_] = value;
    if (index_ == BANK_REGISTER)
        adapter_->NoteBankChange(OAK_INDEX, ReadBase(value), WriteBase(value));
    return true;
}

}  // namespace pcsim::vga
