// The CRT controller: display timing, start address, line offset and addressing mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pcsim/adapters/vga/indexed_register_file.hpp"

namespace pcsim::vga {

class Crtc {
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
    static constexpr uint8_t REGISTER_COUNT = 0x19;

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

    void WriteIndex(uint8_t index) { registers_.WriteIndex(index); }
    std::optional<uint8_t> ReadIndex() const { return registers_.ReadIndex(); }
    void WriteData(uint8_t value);
    std::optional<uint8_t> ReadData() { return registers_.ReadData(); }

    uint8_t Get(uint8_t index) const { return registers_.Get(index); }
    void Set(uint8_t index, uint8_t value) { registers_.Set(index, value); }
    uint8_t Index() const { return registers_.Index(); }
    void Extend(ExtendedRegisters extension) { registers_.Extend(std::move(extension)); }

    // Derived figures the renderer and the status port use.
    int DisplayedCharacters() const { return registers_.Get(HORIZONTAL_DISPLAY_END) + 1; }
    int DisplayedScanLines() const;
    int RowScanLines() const { return (registers_.Get(MAXIMUM_SCAN_LINE) & 0x1F) + 1; }
    bool DoubleScan() const { return vga_ && (registers_.Get(MAXIMUM_SCAN_LINE) & SCAN_DOUBLE); }
    int ScanLinesPerRow() const { return RowScanLines() * (DoubleScan() ? 2 : 1); }
    // A memory address of scan line row_scan within its character row, with the row scan
    // counter's bits put on address bits 13 and 14 where the mode control register says so.
    uint32_t Interleave(uint32_t address, int row_scan) const;
    // How many of a row's scan lines the interleave gives addresses of their own: 1, 2 or 4.
    int InterleavedScans() const;
    uint32_t StartAddress() const;
    uint32_t RowOffset() const { return registers_.Get(OFFSET) * 2u; }  // in address counter units
    int AddressShift() const;  // 0 byte, 1 word, 2 doubleword addressing

private:
    bool vga_;
    IndexedRegisterFile<REGISTER_COUNT> registers_;
};

}  // namespace pcsim::vga
