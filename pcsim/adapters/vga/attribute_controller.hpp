// The attribute controller: palette registers, mode control, colour select, and its flip-flop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "pcsim/adapters/vga/extended_registers.hpp"

namespace pcsim::vga {

class AttributeController {
public:
    static constexpr uint8_t PALETTE_COUNT = 16;
    static constexpr uint8_t MODE_CONTROL = 0x10;
    static constexpr uint8_t OVERSCAN = 0x11;
    static constexpr uint8_t COLOUR_PLANE_ENABLE = 0x12;
    static constexpr uint8_t HORIZONTAL_PANNING = 0x13;
    static constexpr uint8_t COLOUR_SELECT = 0x14;  // VGA only
    static constexpr uint8_t VGA_REGISTER_COUNT = 0x15;
    static constexpr uint8_t EGA_REGISTER_COUNT = 0x14;

    static constexpr uint8_t INDEX_BITS = 0x1F;
    static constexpr uint8_t PALETTE_ADDRESS_SOURCE = 0x20;  // set: the display reads the palette
    static constexpr uint8_t MODE_GRAPHICS = 0x01;
    static constexpr uint8_t MODE_8_BIT_COLOUR = 0x40;  // VGA only
    static constexpr uint8_t MODE_P54_SELECT = 0x80;    // VGA only

    // vga: registers and index read back at 0x3C1 and 0x3C0; on the EGA they are write-only.
    explicit AttributeController(bool vga);

    // Port 0x3C0: an index or a data byte, as the flip-flop says; each data byte sets it back.
    // Returns a note when real hardware ignores the write, for the record.
    std::optional<std::string> Write(uint8_t value);
    std::optional<uint8_t> ReadIndex() const;
    std::optional<uint8_t> ReadData() const;
    // Reading input status 1 makes the next write to 0x3C0 an index.
    void ResetFlipFlop() { expecting_data_ = false; }
    bool ExpectingData() const { return expecting_data_; }

    uint8_t Get(uint8_t index) const { return registers_[index]; }
    void Set(uint8_t index, uint8_t value);
    uint8_t Index() const { return index_; }
    void Extend(ExtendedRegisters extension) { extension_ = std::move(extension); }

    uint8_t Palette(uint8_t entry) const { return registers_[entry & 0x0F]; }
    bool DisplayEnabled() const { return index_ & PALETTE_ADDRESS_SOURCE; }
    bool GraphicsMode() const { return registers_[MODE_CONTROL] & MODE_GRAPHICS; }
    bool EightBitColour() const { return vga_ && (registers_[MODE_CONTROL] & MODE_8_BIT_COLOUR); }
    // The 8-bit colour a 4-bit pixel value leaves the controller with, before the DAC.
    uint8_t Output(uint8_t pixel) const;

private:
    uint8_t RegisterCount() const { return vga_ ? VGA_REGISTER_COUNT : EGA_REGISTER_COUNT; }

    bool vga_;
    bool expecting_data_ = false;
    uint8_t index_ = 0;
    std::array<uint8_t, VGA_REGISTER_COUNT> registers_{};
    ExtendedRegisters extension_;
};

}  // namespace pcsim::vga
