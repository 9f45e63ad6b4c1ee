// The Paradise chip's extended graphics controller registers and its banked window.
#include "pcsim/adapters/vga/paradise.hpp"

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/adapters/vga/video_bios.hpp"
#include "pcsim/machine.hpp"

namespace pcsim::vga {

namespace {

constexpr char SIGNATURE[] = {'V', 'G', 'A', '='};
constexpr uint32_t BANK_UNIT = 0x1000;  // PR0A counts 4 KB

}  // namespace

void Paradise::Attach(VgaAdapter& adapter) {
    adapter_ = &adapter;
    adapter.Graphics().Extend(
        {[this](uint8_t index) { return Read(index); },
         [this](uint8_t index, uint8_t value) { return Write(index, value); }});
    adapter.Host().WriteRom(VgaBios::ROM_BASE + SIGNATURE_OFFSET, SIGNATURE, sizeof SIGNATURE);
}

// The BIOS starts each mode at bank 0 with the extended registers locked again.
void Paradise::SetExtendedMode(bool on) {
    extended_ = on;
    pr0a_ = 0;
    pr5_ = 0;
}

std::optional<PackedWindows> Paradise::Packed() const {
    return Windows(extended_, *adapter_, pr0a_ * BANK_UNIT, pr0a_ * BANK_UNIT);
}

std::optional<uint8_t> Paradise::Read(uint8_t index) const {
    if (index == PR5_LOCK) return pr5_;
    if (index == PR0A_BANK && Unlocked()) return pr0a_;
    return std::nullopt;  // locked, or a register of the chip not simulated here
}

bool Paradise::Write(uint8_t index, uint8_t value) {
    if (index == PR5_LOCK) {
        pr5_ = value;
        return true;
    }
    if (index != PR0A_BANK) return false;
    if (!Unlocked()) {
        adapter_->Fault(
            "bank register PR0A written while the extended registers are locked; ignored");
        return false;
    }
    pr0a_ = value;
    adapter_->NoteBankChange(GRAPHICS_INDEX, pr0a_ * BANK_UNIT, pr0a_ * BANK_UNIT);
    return true;
}

}  // namespace pcsim::vga
