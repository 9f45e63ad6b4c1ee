// Bank switching, one register sequence per chip, repeated in full on every change.
#include "modes/bank.hpp"

#include "modes/displays.hpp"
#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "state.hpp"

namespace {

using ports::WriteIndexed;

constexpr uint8_t WINDOW_A = 0;

// ATI register 0xB2 holds the bank in bits 1 to 4; its other bits are kept.
constexpr uint8_t ATI_BANK_SHIFT = 1;
constexpr uint8_t ATI_KEPT_BITS = 0xE1;
// Trident 8900, graphics controller register 6: memory map bit 2 set maps 64 KB at 0xA000.
constexpr uint8_t TRIDENT_MAP_64K = 0x04;
// Trident 8900 new-mode bank register: bit 1 is written inverted.
constexpr uint8_t TRIDENT_BANK_INVERTED = 0x02;
// Paradise PR0A counts 4 KB units: a 64 KB bank is 16 of them.
constexpr uint8_t PARADISE_4K_PER_BANK_SHIFT = 4;

constexpr uint8_t BANK_MASK = 0x0F;  // the chips' bank registers hold 16 banks

// The read and the write bank, the same, in the two halves of a register.
uint8_t BothNibbles(uint8_t bank) {
    uint8_t low = bank & BANK_MASK;
    return static_cast<uint8_t>(low << 4 | low);
}

}  // namespace

void ParadiseBank(uint8_t bank) {
    WriteIndexed(ports::GRAPHICS_INDEX, ports::GC_PARADISE_LOCK, ports::PARADISE_UNLOCK);
    WriteIndexed(ports::GRAPHICS_INDEX, ports::GC_PARADISE_BANK,
                 static_cast<uint8_t>((bank & BANK_MASK) << PARADISE_4K_PER_BANK_SHIFT));
}

void AtiBank(uint8_t bank) {
    const pc::Port port = Viewer().ati_port;
    pc::DisableInterrupts();
    uint8_t old = ports::ReadIndexed(port, ports::ATI_BANK);
    WriteIndexed(port, ports::ATI_BANK,
                 static_cast<uint8_t>((old & ATI_KEPT_BITS) | (bank << ATI_BANK_SHIFT)));
    pc::EnableInterrupts();
}

void TridentBank(uint8_t bank) {
    pc::DisableInterrupts();
    uint8_t old = ports::ReadIndexed(ports::GRAPHICS_INDEX, ports::GC_MISCELLANEOUS);
    WriteIndexed(ports::GRAPHICS_INDEX, ports::GC_MISCELLANEOUS,
                 static_cast<uint8_t>(old | TRIDENT_MAP_64K));
    ports::ReadIndexed(ports::SEQUENCER_INDEX, ports::SEQ_TRIDENT_VERSION);  // selects new mode
    WriteIndexed(ports::SEQUENCER_INDEX, ports::SEQ_TRIDENT_BANK,
                 static_cast<uint8_t>(bank ^ TRIDENT_BANK_INVERTED));
    pc::EnableInterrupts();
}

void TsengBank(uint8_t bank) {
    pc::OutB(ports::HERCULES_CONFIG, ports::TSENG_KEY_1);
    pc::OutB(ports::MODE_CONTROL_COLOUR, ports::TSENG_KEY_2);
    pc::OutB(ports::TSENG_SEGMENT_SELECT, BothNibbles(bank));
}

void OakBank(uint8_t bank) { WriteIndexed(ports::OAK_INDEX, ports::OAK_BANK, BothNibbles(bank)); }

void VesaBank(uint8_t bank) {
    uint16_t position = static_cast<uint16_t>(bank << Viewer().granularity_shift);
    const pc::FarPtr function = Viewer().vesa_window_function;
    if (function.segment != 0) {
        pc::VbeCallWindowFunction(function, WINDOW_A, position);
    } else {
        pc::VbeSetWindow(WINDOW_A, position);
    }
}

void SetBank(uint16_t value) {
    uint8_t bank = static_cast<uint8_t>(value);
    if (bank == Viewer().current_bank) return;
    Viewer().current_bank = bank;
    const DisplayRecord* display = FindDisplay(Viewer().display_code);
    if (display && display->bank) display->bank(bank);
}
