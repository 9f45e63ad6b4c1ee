// The video BIOS of the EGA and the VGA (interrupt 10h), with the chips' extended modes.
#pragma once

#include <cstdint>

#include "pcsim/regs.hpp"

namespace pcsim::vga {

class VgaAdapter;
struct ModeTable;

class VgaBios {
public:
    static constexpr uint32_t ROM_BASE = 0xC0000;
    static constexpr uint16_t ROM_SEGMENT = 0xC000;
    // Where in the ROM segment the BIOS keeps its tables.
    static constexpr uint16_t STATIC_FUNCTIONALITY_OFFSET = 0x0180;

    explicit VgaBios(VgaAdapter& adapter);

    // The ROM header, and mode 03h as the power-on self test leaves it.
    void PowerOn();
    void Call(Regs& regs);
    // Function 00h: AL is the mode, bit 7 keeps video memory. False for a mode it lacks.
    bool SetMode(uint8_t mode_and_flag);
    // Programs every standard register from a table, loads the default colours, clears memory
    // unless told to keep it, and notes the mode in the BIOS data area.
    void ProgramMode(const ModeTable& table, uint8_t mode_number, bool keep_memory);
    uint8_t Mode() const { return mode_; }

private:
    void SetPaletteRegister(uint8_t index, uint8_t value);
    void StateInformation(Regs& regs);
    void WriteDataArea(const ModeTable& table, uint8_t mode_number, bool keep_memory);
    uint8_t ReadDataArea(uint16_t offset) const;

    VgaAdapter& adapter_;
    uint8_t mode_ = 0x03;
};

}  // namespace pcsim::vga
