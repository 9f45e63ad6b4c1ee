// The video BIOS's tables: register values of each mode and the default colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pcsim/adapters/vga/dac.hpp"

namespace pcsim::vga {

enum class MemoryLayout : uint8_t {
    TEXT,     // character and attribute in planes 0 and 1
    PLANAR,   // four bit planes
    CHAINED,  // one byte per pixel, chain-4
    PACKED,   // one byte per pixel in linear memory, banked (super VGA and VESA modes)
};

enum class DefaultColours : uint8_t {
    CGA_64,   // DAC 0-63 hold the 200-line modes' colours: bit 4 of a palette value is intensity
    EGA_64,   // DAC 0-63 hold the EGA's 64 colours, which the palette registers pick from
    VGA_256,  // the VGA's 256-colour default table
};

struct ModeTable {
    uint8_t mode;
    uint8_t columns;  // text columns
    uint8_t rows;     // text rows
    uint8_t char_height;
    uint16_t page_bytes;
    uint8_t misc_output;
    std::array<uint8_t, 4> sequencer;   // registers 1-4
    std::array<uint8_t, 25> crtc;       // registers 0x00-0x18
    std::array<uint8_t, 20> attribute;  // registers 0x00-0x13; colour select is 0
    std::array<uint8_t, 9> graphics;    // registers 0-8
    MemoryLayout layout;
    DefaultColours colours;
    uint8_t scan_lines_code;  // for function 1Bh: 0 200, 1 350, 2 400, 3 480
    uint16_t colour_count;    // for function 1Bh (0 for 256)
};

// The mode's table for the EGA (with its Enhanced Color Display) or the VGA; null when the
// BIOS has no such mode.
const ModeTable* FindEgaMode(uint8_t mode);
const ModeTable* FindVgaMode(uint8_t mode);
// The 640 x 480 x 256 packed-pixel mode of the super VGA chips and of the VESA BIOS.
const ModeTable& PackedMode640x480();
// The VESA BIOS's 640 x 400 x 256 packed-pixel mode.
const ModeTable& PackedMode640x400();

// The 6-bit DAC colour that an EGA palette value rgbRGB (bits 5-0) names.
DacColour EgaColour(uint8_t value);
// The 6-bit DAC colour of a palette value in the 200-line modes: bits 2-0 red, green, blue,
// bit 4 intensity, with colour 6 brown as on a CGA monitor.
DacColour CgaColour(uint8_t value);
// Entry i of the VGA's default 256-colour table.
DacColour DefaultVgaColour(uint8_t index);

}  // namespace pcsim::vga
