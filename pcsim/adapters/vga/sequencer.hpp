// The sequencer: reset, clocking, which planes a processor write reaches, memory addressing.
#pragma once

#include <cstdint>

#include "pcsim/adapters/vga/indexed_register_file.hpp"

namespace pcsim::vga {

// Registers 00h to 04h behind ports 3C4h/3C5h.
class Sequencer : public IndexedRegisterFile<5> {
public:
    static constexpr uint8_t RESET = 0x00;
    static constexpr uint8_t CLOCKING_MODE = 0x01;
    static constexpr uint8_t MAP_MASK = 0x02;
    static constexpr uint8_t CHARACTER_MAP_SELECT = 0x03;
    static constexpr uint8_t MEMORY_MODE = 0x04;

    static constexpr uint8_t CLOCKING_8_DOT = 0x01;
    static constexpr uint8_t CLOCKING_HALF_DOT_CLOCK = 0x08;
    static constexpr uint8_t CLOCKING_SCREEN_OFF = 0x20;  // VGA only
    static constexpr uint8_t MEMORY_EXTENDED = 0x02;
    static constexpr uint8_t MEMORY_SEQUENTIAL = 0x04;  // clear: odd/even writes
    static constexpr uint8_t MEMORY_CHAIN_4 = 0x08;     // VGA only

    // vga: the VGA's registers, which read back; else the EGA's, write-only and without
    // chain-4 or the screen-off bit.
    explicit Sequencer(bool vga);

    uint8_t MapMask() const { return Get(MAP_MASK) & 0x0F; }
    bool Chain4() const { return Get(MEMORY_MODE) & MEMORY_CHAIN_4; }
    bool OddEvenWrites() const { return !(Get(MEMORY_MODE) & MEMORY_SEQUENTIAL); }
    bool ScreenOff() const { return Get(CLOCKING_MODE) & CLOCKING_SCREEN_OFF; }
    bool HalfDotClock() const { return Get(CLOCKING_MODE) & CLOCKING_HALF_DOT_CLOCK; }
};

}  // namespace pcsim::vga
