// The display loop: every picture row that fits, top to bottom, into its screen line.
#pragma once

#include <stdint.h>

void DrawPicture();

// How each row reaches the screen, chosen once per picture. Each plan has one writer.
enum RowPlan : uint8_t {
    PLAN_LINEAR_BLOCKS = 0,  // raw rows of one unit on an unbanked screen: block copies
    PLAN_PLANAR_BLOCKS = 1,  // raw rows of bit planes, under each plane's map mask
    PLAN_BANKED = 2,         // raw rows on a banked screen: block copies within a bank,
                             // a crossing line split at the window's end
    PLAN_RUN_LENGTH = 3,     // run-length coded rows, on any screen: one decode per unit
};

// One picture's row walk: set up by DrawPicture, walked by WalkRows. The offsets are fixed:
// the assembly walk (platform/dos/row_walk.S) reads the fields by them.
struct RowWalk {
    uint16_t source_offset;   // 0: the next row's first stored byte
    uint16_t source_segment;  // 2
    uint16_t rows;            // 4: rows still to draw
    uint16_t store;           // 6: bytes of each unit that reach the screen
    uint16_t length;          // 8: a unit's decoded length, and a raw unit's source bytes
    uint16_t row_length;      // 10: a raw row's source bytes, all planes
    uint16_t stride;          // 12: the line rule's
    uint16_t group_mask;      // 14: line-number bits that pick an interleaved 8 KB bank
    uint32_t group_step;      // 16: from a group's last line to the next group's first
    uint32_t line_start;      // 20: the line's start in video memory, 64 KB banks from bit 16
    uint16_t threshold;       // 24: lines from this offset on may cross the window's end
    uint16_t video_segment;   // 26
    uint16_t advance;         // 28: a raw row's source bytes; after the walk, the last row's
    int16_t row;              // 30: rows drawn
    uint16_t beyond;          // 32: the assembly decoder's: bytes to store past the window's end
    uint8_t plan;             // 34: a RowPlan
    uint8_t planes;           // 35: bit planes of a planar row
    uint8_t crossing;         // 36: nonzero on a banked screen, whose lines may cross
    uint8_t wide;             // 37: the line's bank is selected before each row
    uint8_t in_blocks;        // 38: raw rows may go many to one copy
    uint8_t planar;           // 39
    uint8_t end_mask;         // 40: the map mask past a planar row's last plane
    uint16_t step;            // 42: the assembly walk's: rows of this step
    uint16_t store_dwords;    // 44: a raw plane row's copy: store / 4 four-byte moves,
    uint16_t store_tail;      // 46: store % 4 single bytes,
    uint16_t skip;            // 48: and length - store source bytes not stored
};

// Draws the rows of the walk, from its source position and line on, and leaves the source
// position, the rows drawn and the last row's source bytes in it.
extern "C" void WalkRows(RowWalk& walk);
