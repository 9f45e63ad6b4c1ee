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

// How many of the raw rows from here, at most `rows`, one block copy takes: rows of `length`
// source bytes each lie back to back in the source, and go to lines one stride apart. No more
// than the lines before the first that may pass the window's end (on an unbanked screen there
// is none), and than fit before the source offset passes the end of its segment. The row by
// row walk would stop where its segment reaches SOURCE_END; a source segment 64 KB or more below
// it cannot get there within one segment's bytes, and one nearer goes row by row, as do lines
// of stride 0 (which a VESA BIOS may report: they all start at the window's start).
uint16_t RowsOfOneCopy(pc::FarPtr source, uint16_t length, uint16_t line, const LineRule& rule,
                       uint16_t rows) {
    if (source.segment > SOURCE_END - 0x1000 || length == 0 || rule.stride == 0) return 1;
    const uint16_t threshold = static_cast<uint16_t>(0xFFFE - rule.stride);
    const uint16_t in_window =
        static_cast<uint16_t>((threshold - 1 - line + rule.stride) / rule.stride);
    const uint16_t in_segment = static_cast<uint16_t>((0xFFFF - source.offset) / length);
    if (rows > in_window) rows = in_window;
    if (rows > in_segment) rows = in_segment;
    return rows != 0 ? rows : 1;
}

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

    // Raw rows of a linear screen go many at once: rows of one unit when the units lie back to
    // back in the source, a line long each, on lines that lie back to back on the screen; rows
    // of bit planes always, as each row's planes follow the row before.
    // (A header of 0 or fewer bits per pixel names rows of no planes: each writes the map mask.)
    const uint8_t planes = static_cast<uint8_t>(bits > 0 ? bits : 0);
    const uint16_t row_length = static_cast<uint16_t>(planar ? planes * unit_length : unit_length);
    const bool in_blocks =
        raw && group_mask == 0 && (planar || (unit_length == stored && stored == rule.stride));

    pc::FarPtr source{cursor.source_offset, cursor.source_segment};
    int16_t row = 0;
    while (rows_remaining != 0 && row < screen.height && source.segment < SOURCE_END) {
        uint16_t advance;
        uint16_t rows = 1;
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
        } else {
            if (in_blocks) {
                const uint16_t lines_left = static_cast<uint16_t>(screen.height - row);
                rows = RowsOfOneCopy(source, row_length, line.offset, rule,
                                     rows_remaining < lines_left ? rows_remaining : lines_left);
            }
            if (!planar) {
                if (raw) {
                    pc::CopyFar(destination.segment, destination.offset, source.segment,
                                source.offset, static_cast<uint16_t>(rows * stored));
                    advance = unit_length;
                } else {
                    advance = WriteRow(source, destination);
                }
            } else if (raw) {
                // Each plane row follows the one before it in the source, under the map mask of
                // its plane alone; the map mask lets all planes through again after each row.
                pc::CopyPlanesFar(destination, source, stored, unit_length, planes, rows,
                                  rule.stride, ports::SEQUENCER_INDEX, ports::SEQ_MAP_MASK);
                advance = row_length;
            } else {
                pc::FarPtr unit = source;
                for (int16_t plane = 0; plane < bits; ++plane) {
                    ports::SetMapMask(static_cast<uint8_t>(1 << plane));
                    unit.offset = static_cast<uint16_t>(unit.offset + WriteRow(unit, destination));
                }
                ports::SetMapMask(ALL_PLANES);
                advance = static_cast<uint16_t>(unit.offset - source.offset);
            }
        }
        // Where the row by row walk, renormalising before each row, would stand after `rows`.
        // A block's source bytes lie within one segment, so `last` fits in 16 bits.
        const uint16_t last = static_cast<uint16_t>(source.offset + (rows - 1) * advance);
        source.segment = static_cast<uint16_t>(source.segment + (last >> 4));
        source.offset = static_cast<uint16_t>((last & 0x0F) + advance);
        cursor.source_advance = advance;
        row = static_cast<int16_t>(row + rows);
        start += (row & group_mask) != 0 ? INTERLEAVE_BANK : rows * group_step;
        rows_remaining = static_cast<uint16_t>(rows_remaining - rows);
    }
    // The writers read only the cursor's counts, so its position is written back once.
    cursor.source_segment = source.segment;
    cursor.source_offset = source.offset;
    cursor.row_index = row;
}
