// The fields of the VESA mode information block that the viewer reads, by their VBE names.
#pragma once

#include <stdint.h>

#include "state.hpp"

namespace vbe {

constexpr uint16_t SUCCESS = 0x004F;
constexpr uint16_t MODE_640_480_256 = 0x101;

constexpr uint16_t WIN_GRANULARITY = 0x04;  // KB
constexpr uint16_t WIN_SIZE = 0x06;         // KB
constexpr uint16_t WIN_FUNC_PTR = 0x0C;     // offset, then segment; absent when segment is 0
constexpr uint16_t BYTES_PER_SCAN_LINE = 0x10;
constexpr uint16_t Y_RESOLUTION = 0x14;

// A little-endian word of the mode information of mode 101h.
inline uint16_t ModeInfoWord(uint16_t at) {
    return static_cast<uint16_t>(Scratch().vbe_mode_info[at] | Scratch().vbe_mode_info[at + 1] << 8);
}

}  // namespace vbe
