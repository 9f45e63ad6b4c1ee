// The layout of a picture executable's load image, shared by the viewer and the host tools.
#pragma once

#include <stdint.h>

namespace picture {

constexpr uint16_t ENTRY_JUMP_OFFSET = 0x0000;  // 0xE9 and a 16-bit displacement
constexpr uint16_t HEADER_OFFSET = 0x0003;      // PictureHeader
constexpr uint16_t HEADER_SIZE = 0x0033;
constexpr uint16_t PALETTE_OFFSET = 0x0036;  // 256 entries of red, green, blue
constexpr uint16_t PALETTE_SIZE = 768;
constexpr uint16_t VIEWER_CODE_OFFSET = 0x0336;  // the viewer's code and data begin here
constexpr uint16_t STACK_GAP = 0x0200;           // the stack, between the viewer and the rows
constexpr uint16_t SIGNATURE_SIZE = 25;

constexpr uint16_t PARAGRAPH_SIZE = 16;

// The viewer walks the rows with a 16-bit source offset. Before each row it moves all but the
// offset's low 4 bits into the segment, so a row starts below 16 and must end within the 64 KB
// that the offset reaches.
constexpr uint32_t SOURCE_SEGMENT_BYTES = 0x10000;
constexpr uint32_t RenormalisedOffset(uint32_t offset) { return offset & (PARAGRAPH_SIZE - 1u); }
constexpr bool RowFitsSegment(uint32_t start, uint32_t row_bytes) {
    return start + row_bytes <= SOURCE_SEGMENT_BYTES;
}

// Image offset of the first stored row for a viewer whose code and data end at viewer_end.
constexpr uint16_t PictureDataOffset(uint16_t viewer_end) {
    return static_cast<uint16_t>(((viewer_end + 15u) & ~15u) + STACK_GAP);
}

// The MZ header's initial stack segment, relative to the load image, is the stack gap's first
// paragraph: the end of the viewer rounded up to 16. That is as much of the viewer's end as a
// file tells, and all that PictureDataOffset needs.
constexpr uint32_t ViewerEndOfStackSegment(uint16_t stack_segment) {
    return static_cast<uint32_t>(stack_segment) * PARAGRAPH_SIZE;
}

// The fields at image offsets 0x0003 to 0x0035, little-endian, unaligned.
struct [[gnu::packed, gnu::may_alias]] PictureHeader {
    uint16_t reserved_words[3];
    uint16_t picture_data_offset;
    int16_t width;
    int16_t height;
    int16_t bytes_per_row;
    int16_t bits_per_pixel;  // 1 monochrome, 2 to 4 planes, above 4 one byte per pixel
    int16_t compression;     // COMPRESSION_RLE, or raw for any other value
    uint8_t reserved_bytes[8];
    char signature[SIGNATURE_SIZE];  // generator name and version, NUL, zero fill
};
static_assert(sizeof(PictureHeader) == HEADER_SIZE);
static_assert(HEADER_OFFSET + HEADER_SIZE == PALETTE_OFFSET);
static_assert(PALETTE_OFFSET + PALETTE_SIZE == VIEWER_CODE_OFFSET);

}  // namespace picture
