// The display loop. The source position is renormalised before every row, so a picture of
// any size is walked with 16-bit offsets.
#include "draw/display_loop.hpp"

#include "draw/row_writers.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "state.hpp"

namespace {

constexpr uint8_t ALL_PLANES = 0x0F;
// DOS loads a program, rows and all, below the video memory at A000h. A header that walks the
// source beyond it names no rows of the file; stopping there keeps every read inside 1 MB.
constexpr pc::Segment SOURCE_END = 0xA000;

}  // namespace

void DrawPicture() {
    const picture::PictureHeader& header = picture::Header();
    const ScreenGeometry& screen = Viewer().geometry;
    RowCursor& cursor = Viewer().cursor;
    const int16_t bits = header.bits_per_pixel;

    uint16_t rows_remaining = static_cast<uint16_t>(header.height);
    cursor.source_offset = header.picture_data_offset;
    cursor.source_segment = pc::CodeSegment();
    cursor.row_index = 0;
    cursor.source_row_length = header.bytes_per_row;
    cursor.store_count =
        header.bytes_per_row < screen.bytes_per_line ? header.bytes_per_row : screen.bytes_per_line;
    const bool planar = picture::IsPlanar(bits);
    if (planar) {
        const uint16_t plane_row = picture::PlaneRowLength(header.width);
        const int16_t length = static_cast<int16_t>(plane_row);
        cursor.source_row_length = length;
        // Plane rows are cut at the line's end like every other row, so none reaches the next line.
        cursor.store_count =
            length >= 0 && length < screen.bytes_per_line ? length : screen.bytes_per_line;
    }

    // A raw unit is WriteRow's block copy, made here without the call chain around it, which
    // would cost as much again as the copy of a 640-byte line.
    const bool raw = header.compression != picture::COMPRESSION_RLE;
    const uint16_t stored = cursor.store_count > 0 ? static_cast<uint16_t>(cursor.store_count) : 0;
    const uint16_t unit_length = static_cast<uint16_t>(cursor.source_row_length);

    // Line starts are stepped from row to row as LineStart lays them out: one 8 KB bank on
    // within a group of interleaved lines, and from a group's last line to the next group's
    // first; on a linear screen (no bank bits) every step is the stride.
    const LineRule& rule = Viewer().lines;
    const uint16_t group_mask = static_cast<uint16_t>((1 << rule.bank_bits) - 1);
    const uint32_t group_step = rule.stride - static_cast<uint32_t>(group_mask) * INTERLEAVE_BANK;
    const uint16_t threshold = static_cast<uint16_t>(0xFFFE - rule.stride);
    uint32_t start = 0;
    const bool wide = Viewer().options.wide_table;

    pc::FarPtr source{cursor.source_offset, cursor.source_segment};
    int16_t row = 0;
    while (rows_remaining != 0 && row < screen.height && source.segment < SOURCE_END) {
        uint16_t advance;
        const WideLine line{
            static_cast<uint16_t>(start), static_cast<uint8_t>(start >> 16),
            static_cast<uint16_t>(start) >= threshold ? rule.crossing : static_cast<uint8_t>(0)};
        const pc::FarPtr destination{line.offset, screen.video_segment};
        // Only a raw line inside the window whose bank is selected skips the banked writer: for
        // it SetBank would do nothing and WriteRow would copy.
        const bool banked_writer =
            wide && (!raw || line.crossing || line.bank != Viewer().current_bank);
        if (banked_writer) {
            advance = WriteBankedRow(source, destination, line.bank, line.crossing);
        } else if (!planar) {
            if (raw) {
                pc::CopyFar(destination.segment, destination.offset, source.segment, source.offset,
                            stored);
                advance = unit_length;
            } else {
                advance = WriteRow(source, destination);
            }
        } else {
            // Each plane row follows the one before it in the source.
            static constexpr uint8_t PLANE_MASKS[] = {0x01, 0x02, 0x04, 0x08};
            pc::FarPtr unit = source;
            for (int16_t plane = 0; plane < bits; ++plane) {
                ports::SetMapMask(PLANE_MASKS[plane]);
                if (raw) {
                    pc::CopyFar(destination.segment, destination.offset, unit.segment, unit.offset,
                                stored);
                    unit.offset = static_cast<uint16_t>(unit.offset + unit_length);
                } else {
                    unit.offset = static_cast<uint16_t>(unit.offset + WriteRow(unit, destination));
                }
            }
            ports::SetMapMask(ALL_PLANES);
            advance = static_cast<uint16_t>(unit.offset - source.offset);
        }
        source.segment = static_cast<uint16_t>(source.segment + (source.offset >> 4));
        source.offset = static_cast<uint16_t>((source.offset & 0x0F) + advance);
        cursor.source_advance = advance;
        ++row;
        start += (row & group_mask) != 0 ? INTERLEAVE_BANK : group_step;
        --rows_remaining;
    }
    // The writers read only the cursor's counts, so its position is written back once.
    cursor.source_segment = source.segment;
    cursor.source_offset = source.offset;
    cursor.row_index = row;
}
