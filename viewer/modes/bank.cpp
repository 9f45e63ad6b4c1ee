// Bank switching, one register sequence per chip, repeated in full on every change.
#include "modes/bank.hpp"

#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "state.hpp"

namespace {

using ports::WriteIndexed;

constexpr uint16_t VBE_WIN_FUNC_PTR = 0x0C;  // mode information: offset, then segment
constexpr uint8_t WINDOW_A = 0;

uint8_t BothNibbles(uint8_t bank) {
    uint8_t low = bank & 0x0F;
    return static_cast<uint8_t>(low << 4 | low);
}

uint16_t ModeInfoWord(uint16_t at) {
    return static_cast<uint16_t>(Viewer().vbe_mode_info[at] | Viewer().vbe_mode_info[at + 1] << 8);
}

void ParadiseBank(uint8_t bank) {
    WriteIndexed(ports::GRAPHICS_INDEX, ports::GC_PARADISE_LOCK, ports::PARADISE_UNLOCK);
    WriteIndexed(ports::GRAPHICS_INDEX, ports::GC_PARADISE_BANK,
                 static_cast<uint8_t>((bank & 0x0F) << 4));
}

void AtiBank(uint8_t bank) {
    pc::Port port = pc::PortAt(Viewer().ati_port);
    pc::DisableInterrupts();
    pc::OutB(port, ports::ATI_BANK);
    uint8_t old = pc::InB(pc::Next(port));
    WriteIndexed(port, ports::ATI_BANK, static_cast<uint8_t>((old & 0xE1) | (bank << 1)));
    pc::EnableInterrupts();
}

void TridentBank(uint8_t bank) {
    pc::DisableInterrupts();
    pc::OutB(ports::GRAPHICS_INDEX, ports::GC_MISCELLANEOUS);
    uint8_t old = pc::InB(pc::Next(ports::GRAPHICS_INDEX));
    WriteIndexed(ports::GRAPHICS_INDEX, ports::GC_MISCELLANEOUS, static_cast<uint8_t>(old | 0x04));
    pc::OutB(ports::SEQUENCER_INDEX, ports::SEQ_TRIDENT_VERSION);
    pc::InB(pc::Next(ports::SEQUENCER_INDEX));  // this read selects the new-mode registers
    WriteIndexed(ports::SEQUENCER_INDEX, ports::SEQ_TRIDENT_BANK,
                 static_cast<uint8_t>(bank ^ 0x02));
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
    pc::FarPtr function{ModeInfoWord(VBE_WIN_FUNC_PTR), ModeInfoWord(VBE_WIN_FUNC_PTR + 2)};
    if (function.segment != 0) {
        pc::VbeCallWindowFunction(function, WINDOW_A, position);
    } else {
        pc::VbeSetWindow(WINDOW_A, position);
    }
}

}  // namespace

void SetBank(uint16_t value) {
    uint8_t bank = static_cast<uint8_t>(value);
    if (bank == Viewer().current_bank) return;
    Viewer().current_bank = bank;
    switch (Viewer().display_code) {
        case DISPLAY_PARADISE:
            ParadiseBank(bank);
            break;
        case DISPLAY_ATI:
            AtiBank(bank);
            break;
        case DISPLAY_TRIDENT:
            TridentBank(bank);
            break;
        case DISPLAY_TSENG:
            TsengBank(bank);
            break;
        case DISPLAY_OAK:
            OakBank(bank);
            break;
        case DISPLAY_VESA:
            VesaBank(bank);
            break;
        default:
            break;
    }
}
