// The graphics controller: the write modes, the latches, read modes and the memory map.
#pragma once

#include <array>
#include <cstdint>

#include "pcsim/adapters/vga/indexed_register_file.hpp"

namespace pcsim::vga {

// The window of the processor's address space that video memory answers in.
struct MemoryWindow {
    uint32_t base;
    uint32_t size;
};

// Registers 00h to 08h behind ports 3CEh/3CFh.
class GraphicsController : public IndexedRegisterFile<9> {
public:
    static constexpr uint8_t SET_RESET = 0x00;
    static constexpr uint8_t ENABLE_SET_RESET = 0x01;
    static constexpr uint8_t COLOUR_COMPARE = 0x02;
    static constexpr uint8_t DATA_ROTATE = 0x03;
    static constexpr uint8_t READ_MAP_SELECT = 0x04;
    static constexpr uint8_t MODE = 0x05;
    static constexpr uint8_t MISCELLANEOUS = 0x06;
    static constexpr uint8_t COLOUR_DONT_CARE = 0x07;
    static constexpr uint8_t BIT_MASK = 0x08;

    static constexpr uint8_t MODE_READ_COMPARE = 0x08;
    static constexpr uint8_t MODE_ODD_EVEN = 0x10;
    static constexpr uint8_t MODE_256_COLOUR = 0x40;  // VGA only
    static constexpr uint8_t MISC_GRAPHICS = 0x01;
    static constexpr uint8_t MISC_CHAIN_ODD_EVEN = 0x02;

    // vga: the VGA's registers read back and it has write mode 3; the EGA's are write-only.
    explicit GraphicsController(bool vga);

    // A processor write of value to the four plane bytes at one plane offset (cell[p] is
    // plane p), reaching the planes in enable. False when the write mode does not exist.
    bool Write(uint8_t* cell, uint8_t enable, uint8_t value) const;
    // A processor read at one plane offset: loads the latches, then answers by the read mode.
    uint8_t Read(const uint8_t* cell, int map);

    // Whether a write hands the processor's byte to the planes unchanged: write mode 0, no
    // rotation or logical function, no set/reset, every bit.
    bool PassesBytes() const {
        return (Get(MODE) & 0x03) == 0 && (Get(DATA_ROTATE) & 0x1F) == 0 &&
               (Get(ENABLE_SET_RESET) & 0x0F) == 0 && Get(BIT_MASK) == 0xFF;
    }
    MemoryWindow Window() const;
    int ReadMap() const { return Get(READ_MAP_SELECT) & 0x03; }
    bool OddEvenReads() const { return Get(MODE) & MODE_ODD_EVEN; }
    bool Colour256() const { return vga_ && (Get(MODE) & MODE_256_COLOUR); }
    bool Graphics() const { return Get(MISCELLANEOUS) & MISC_GRAPHICS; }

private:
    uint8_t Combine(uint8_t value, uint8_t latch) const;

    bool vga_;
    std::array<uint8_t, 4> latches_{};
};

}  // namespace pcsim::vga
