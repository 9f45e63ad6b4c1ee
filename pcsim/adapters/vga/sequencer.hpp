// The sequencer: reset, clocking, which planes a processor write reaches, memory addressing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pcsim/adapters/vga/indexed_register_file.hpp"

namespace pcsim::vga {

class Sequencer {
public:
    static constexpr uint8_t RESET = 0x00;
    static constexpr uint8_t CLOCKING_MODE = 0x01;
    static constexpr uint8_t MAP_MASK = 0x02;
    static constexpr uint8_t CHARACTER_MAP_SELECT = 0x03;
    static constexpr uint8_t MEMORY_MODE = 0x04;
    static constexpr uint8_t REGISTER_COUNT = 5;

    static constexpr uint8_t CLOCKING_8_DOT = 0x01;
    static constexpr uint8_t CLOCKING_HALF_DOT_CLOCK = 0x08;
    static constexpr uint8_t CLOCKING_SCREEN_OFF = 0x20;  // VGA only
    static constexpr uint8_t MEMORY_EXTENDED = 0x02;
    static constexpr uint8_t MEMORY_SEQUENTIAL = 0x04;  // clear: odd/even writes
    static constexpr uint8_t MEMORY_CHAIN_4 = 0x08;     // VGA only

    // vga: the VGA's registers, which read back; else the EGA's, write-only and without
    // chain-4 or the screen-off bit.
    explicit Sequencer(bool vga);

    void WriteIndex(uint8_t index) { registers_.WriteIndex(index); }
    std::optional<uint8_t> ReadIndex() const { return registers_.ReadIndex(); }
    void WriteData(uint8_t value) { registers_.WriteData(value); }
    std::optional<uint8_t> ReadData() { return registers_.ReadData(); }

    // Direct access for the BIOS, which programs the registers from its tables.
    uint8_t Get(uint8_t index) const { return registers_.Get(index); }
    void Set(uint8_t index, uint8_t value) { registers_.Set(index, value); }
    uint8_t Index() const { return registers_.Index(); }
    void Extend(ExtendedRegisters extension) { registers_.Extend(std::move(extension)); }

    uint8_t MapMask() const { return registers_.Get(MAP_MASK) & 0x0F; }
    bool Chain4() const { return registers_.Get(MEMORY_MODE) & MEMORY_CHAIN_4; }
    bool OddEvenWrites() const { return !(registers_.Get(MEMORY_MODE) & MEMORY_SEQUENTIAL); }
    bool ScreenOff() const { return registers_.Get(CLOCKING_MODE) & CLOCKING_SCREEN_OFF; }
    bool HalfDotClock() const { return registers_.Get(CLOCKING_MODE) & CLOCKING_HALF_DOT_CLOCK; }

private:
    IndexedRegisterFile<REGISTER_COUNT> registers_;
};

}  // namespace pcsim::vga
