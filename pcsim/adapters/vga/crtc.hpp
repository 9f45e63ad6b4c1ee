// The CRT controller: display timing, start address, line offset and addressing mode.
#pragma once

#include <cstdint>

#include "pcsim/adapters/vga/indexed_register_file.hpp"

namespace pcsim::vga {

// Registers 00h to 18h behind ports 3D4h/3D5h (3B4h/3B5h in monochrome).
class Crtc : public IndexedRegisterFile<0x19> {
public:
    static constexpr uint8_t HORIZONTAL_DISPLAY_END = 0x01;
    static constexpr uint8_t VERTICAL_TOTAL = 0x06;
    static constexpr uint8_t OVERFLOW = 0x07;
    static constexpr uint8_t MAXIMUM_SCAN_LINE = 0x09;
    static constexpr uint8_t START_ADDRESS_HIGH = 0x0C;
    static constexpr uint8_t START_ADDRESS_LOW = 0x0D;
    static constexpr uint8_t CURSOR_LOCATION_HIGH = 0x0E;
    static constexpr uint8_t CURSOR_LOCATION_LOW = 0x0F;
    static constexpr uint8_t VERTICAL_RETRACE_END = 0x11;
    static constexpr uint8_t VERTICAL_DISPLAY_END = 0x12;
    static constexpr uint8_t OFFSET = 0x13;
    static constexpr uint8_t UNDERLINE_LOCATION = 0x14;
    static constexpr uint8_t MODE_CONTROL = 0x17;
    static constexpr uint8_t LINE_COMPARE = 0x18;

    static constexpr uint8_t RETRACE_END_PROTECT = 0x80;  // VGA: registers 0-7 locked
    static constexpr uint8_t UNDERLINE_DOUBLEWORD = 0x40;
    static constexpr uint8_t MODE_BYTE = 0x40;  // clear: word mode
    static constexpr uint8_t MODE_NO_CGA_INTERLEAVE =
        0x01;  // clear: row scan bit 0 on address bit 13
    static constexpr uint8_t MODE_NO_HERCULES_INTERLEAVE =
        0x02;                                     // clear: row scan bit 1 on address bit 14
    static constexpr uint8_t SCAN_DOUBLE = 0x80;  // VGA: every line twice

    // vga: registers read back and 0-7 can be write-protected. On the EGA only the start
    // address and the cursor location read back.
    explicit Crtc(bool vga);

    // The data port, where the VGA's protect bit keeps registers 0-7 as they are.
    void WriteData(uint8_t value);

    // Derived figures the renderer and the status port use.
    int DisplayedCharacters() const { return Get(HORIZONTAL_DISPLAY_END) + 1; }
    int DisplayedScanLines() const;
    int RowScanLines() const { return (Get(MAXIMUM_SCAN_LINE) & 0x1F) + 1; }
    bool DoubleScan() const { return vga_ && (Get(MAXIMUM_SCAN_LINE) & SCAN_DOUBLE); }
    int ScanLinesPerRow() const { return RowScanLines() * (DoubleScan() ? 2 : 1); }
    // A memory address of scan line row_scan within its character row, with the row scan
    // counter's bits put on address bits 13 and 14 where the mode control register says so.
    uint32_t Interleave(uint32_t address, int row_scan) const;
    // How many of a row's scan lines the interleave gives addresses of their own: 1, 2 or 4.
    int InterleavedScans() const;
    uint32_t StartAddress() const;
    uint32_t RowOffset() const { return Get(OFFSET) * 2u; }  // in address counter units
    int AddressShift() const;  // 0 byte, 1 word, 2 doubleword addressing

private:
    bool vga_;
};

}  // namespace pcsim::vga
