// The I/O ports of the display adapters, by their documented names.
#pragma once

#include "platform/pc.hpp"

namespace ports {

using pc::Port;
using pc::PortAt;

// EGA and VGA
constexpr Port ATTRIBUTE_INDEX = PortAt(0x3C0);  // index and data, by the flip-flop
constexpr Port ATTRIBUTE_DATA_READ = PortAt(0x3C1);
constexpr Port SEQUENCER_INDEX = PortAt(0x3C4);  // data at 0x3C5
constexpr Port PEL_MASK = PortAt(0x3C6);
constexpr Port DAC_WRITE_INDEX = PortAt(0x3C8);
constexpr Port DAC_DATA = PortAt(0x3C9);
constexpr Port MISC_OUTPUT_READ = PortAt(0x3CC);  // bit 0: colour (0x3Dx) or mono (0x3Bx) ports
constexpr Port GRAPHICS_INDEX = PortAt(0x3CE);    // data at 0x3CF
constexpr Port CRTC_INDEX_MONO = PortAt(0x3B4);
constexpr Port CRTC_DATA_MONO = PortAt(0x3B5);
constexpr Port CRTC_INDEX_COLOUR = PortAt(0x3D4);
constexpr Port INPUT_STATUS_MONO = PortAt(0x3BA);
constexpr Port INPUT_STATUS_COLOUR = PortAt(0x3DA);
constexpr uint8_t MISC_COLOUR_PORTS = 0x01;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
constexpr uint8_t ATTRIBUTE_KEEP_DISPLAY = 0x20;  // palette address source: the screen stays on

// The index of a register behind an index/data port pair: a type of its own, so that an index
// and the value written to it cannot change places unnoticed.
struct Index {
    uint8_t number;
};

// Sequencer and graphics controller indexes
constexpr uint8_t SEQ_MAP_MASK = 0x02;      // a byte: the row walk writes it itself
constexpr Index SEQ_TRIDENT_VERSION{0x0B};  // reading it selects the 8900's new mode
constexpr Index SEQ_TRIDENT_BANK{0x0E};
constexpr Index GC_PARADISE_BANK{0x09};  // PR0A, in 4 KB units
constexpr Index GC_MISCELLANEOUS{0x06};
constexpr Index GC_PARADISE_LOCK{0x0F};  // 0x05 unlocks PR0-PR4
constexpr uint8_t PARADISE_UNLOCK = 0x05;

// MDA and Hercules; their CRT controller is at CRTC_INDEX_MONO
constexpr Port MODE_CONTROL_MONO = PortAt(0x3B8);
constexpr Port HERCULES_CONFIG = PortAt(0x3BF);  // also the first half of the ET4000 KEY

// Tseng Labs ET4000
constexpr Port MODE_CONTROL_COLOUR = PortAt(0x3D8);
constexpr Port TSENG_SEGMENT_SELECT = PortAt(0x3CD);
constexpr uint8_t TSENG_KEY_1 = 0x03;
constexpr uint8_t TSENG_KEY_2 = 0xA0;
constexpr uint8_t ATC_TSENG_MISCELLANEOUS = 0x16;    // behind the KEY; bit 4 holds what is written
constexpr uint8_t CRTC_TSENG_EXTENDED_START = 0x33;  // ET4000 only; bits 0-3 hold what is written

// Oak Technology
constexpr Port OAK_INDEX = PortAt(0x3DE);  // data at 0x3DF
constexpr Index OAK_BANK{0x11};

// ATI: the extended register port comes from the video BIOS ROM
constexpr Index ATI_BANK{0xB2};  // bank in bits 1-4

// Register families behind an index/data port pair, the data port being the index port + 1.

// One register written as one 16-bit access: the index in the low byte, the value in the high.
inline void WriteIndexed(Port index_port, Index index, uint8_t value) {
    pc::OutW(index_port, static_cast<uint16_t>(value << 8 | index.number));
}

// One register written as two byte accesses: the index, then the value.
inline void WriteIndexedBytes(Port index_port, Index index, uint8_t value) {
    pc::OutB(index_port, index.number);
    pc::OutB(pc::Next(index_port), value);
}

// One register read: the index written, then the data port read; some chips need an I/O delay
// between the two.
inline uint8_t ReadIndexed(Port index_port, Index index) {
    pc::OutB(index_port, index.number);
    return pc::InB(pc::Next(index_port));
}
inline uint8_t ReadIndexedAfterDelay(Port index_port, Index index) {
    pc::OutB(index_port, index.number);
    pc::IoDelay();
    return pc::InB(pc::Next(index_port));
}

// Selects the bit planes that processor writes reach in the 16-colour modes.
inline void SetMapMask(uint8_t mask) {
    WriteIndexedBytes(SEQUENCER_INDEX, Index{SEQ_MAP_MASK}, mask);
}

}  // namespace ports
