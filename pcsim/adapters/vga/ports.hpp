// The I/O ports of the EGA, the VGA and the super VGA chips built on it, by their documented names.
#pragma once

#include <cstdint>

namespace pcsim::vga {

constexpr uint16_t ATTRIBUTE_INDEX = 0x3C0;  // index and data, by the flip-flop
constexpr uint16_t ATTRIBUTE_DATA_READ = 0x3C1;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;  // reads as input status 0
constexpr uint16_t INPUT_STATUS_0 = 0x3C2;
constexpr uint16_t SEQUENCER_INDEX = 0x3C4;
constexpr uint16_t SEQUENCER_DATA = 0x3C5;
constexpr uint16_t PEL_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;  // reads as the DAC state
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t FEATURE_CONTROL_READ = 0x3CA;
constexpr uint16_t MISC_OUTPUT_READ = 0x3CC;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE;
constexpr uint16_t GRAPHICS_DATA = 0x3CF;

constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;
constexpr uint16_t CRTC_DATA_MONO = 0x3B5;
constexpr uint16_t INPUT_STATUS_1_MONO = 0x3BA;  // writes go to feature control
constexpr uint16_t CRTC_INDEX_COLOUR = 0x3D4;
constexpr uint16_t CRTC_DATA_COLOUR = 0x3D5;
constexpr uint16_t INPUT_STATUS_1_COLOUR = 0x3DA;  // writes go to feature control

// Ports of the older adapters that some chips still decode.
constexpr uint16_t MODE_CONTROL_MONO = 0x3B8;
constexpr uint16_t HERCULES_CONFIG = 0x3BF;
constexpr uint16_t MODE_CONTROL_COLOUR = 0x3D8;

// Super VGA chip ports.
constexpr uint16_t TSENG_SEGMENT_SELECT = 0x3CD;
constexpr uint16_t OAK_INDEX = 0x3DE;
constexpr uint16_t OAK_DATA = 0x3DF;
constexpr uint16_t ATI_EXTENDED_INDEX = 0x1CE;  // the port word in the ATI ROM names it
constexpr uint16_t ATI_EXTENDED_DATA = 0x1CF;

// Miscellaneous output register.
constexpr uint8_t MISC_COLOUR_PORTS = 0x01;            // CRTC and status at 0x3Dx, else 0x3Bx
constexpr uint8_t MISC_SYNC_POLARITY = 0xC0;           // both negative: 480 lines at 60 Hz
constexpr uint8_t MISC_VERTICAL_SYNC_NEGATIVE = 0x80;  // EGA: clear selects 200 lines

}  // namespace pcsim::vga
