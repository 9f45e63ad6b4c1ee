// Where the screen is: its size, its video segment, and the start of every line.
#pragma once

#include <stdint.h>

#include "contract/displays.hpp"

using picture::CGA_SEGMENT;
using picture::EGA_VGA_SEGMENT;
using picture::HERCULES_SEGMENT;
using picture::ScreenGeometry;

// The most lines a screen is given: a VESA mode that reports more is cut to it.
constexpr uint16_t MAX_SCREEN_LINES = 480;

// A line's start: its offset in the video window, and on a banked screen its 64 KB bank and
// whether its bytes may run past the window's end (then nonzero).
struct WideLine {
    uint16_t offset;
    uint8_t bank;
    uint8_t crossing;
};

constexpr uint16_t INTERLEAVE_BANK = 0x2000;  // 8 KB

// How every line's start follows from its number. Line n lies at byte
// (n >> bank_bits) * stride + (n AND (2^bank_bits - 1)) * 0x2000 of video memory; the
// interleaved screens are unbanked and at most 32 KB, the banked ones linear.
struct LineRule {
    uint16_t stride = 0;    // bytes from a line to the next one of its 8 KB bank
    uint8_t bank_bits = 0;  // low line-number bits that pick the 8 KB bank
    uint8_t crossing = 0;   // the flag of a line that may pass the window's end; 0 if unbanked
};

// The offset from which a line's stride-long span ends within two bytes of the window's end or
// past it: such a line may cross into the next bank.
inline uint16_t CrossingThreshold(const LineRule& rule) {
    return static_cast<uint16_t>(0xFFFE - rule.stride);
}

// Computed as each row is drawn rather than stored for every line, which would cost the file
// 1,920 bytes; the display loop steps from one line's start to the next by the same rule. A
// line is flagged from the crossing threshold on.
inline WideLine LineStart(const LineRule& rule, uint16_t n) {
    const uint16_t mask = static_cast<uint16_t>((1 << rule.bank_bits) - 1);
    const uint32_t p = static_cast<uint32_t>(n >> rule.bank_bits) * rule.stride +
                       static_cast<uint16_t>((n & mask) * INTERLEAVE_BANK);
    const uint16_t offset = static_cast<uint16_t>(p);
    return {offset, static_cast<uint8_t>(p >> 16),
            offset >= CrossingThreshold(rule) ? rule.crossing : static_cast<uint8_t>(0)};
}
