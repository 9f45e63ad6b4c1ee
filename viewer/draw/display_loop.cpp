// The display loop. It chooses one row plan for the picture and walks the rows with it, one
// line cursor giving each row's screen line. The source position is renormalised before every
// row, so a picture of any size is walked with 16-bit offsets.
#include "draw/display_loop.hpp"

#include "draw/row_writers.hpp"
#include "modes/bank.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "platform/ports.hpp"
#include "state.hpp"

#ifndef VIEWER_DOS
namespace {

constexpr uint8_t ALL_PLANES = 0x0F;
// DOS loads a program, rows and all, below the video memory at A000h. A header that walks the
// source beyond it names no rows of the file; stopping there keeps every read inside 1 MB.
constexpr pc::Segment SOURCE_END = 0xA000;

// The start of each screen line in turn, stepped from the one before it as LineStart lays them
// out: one 8 KB bank on within a group of interleaved lines, and from a group's last line to
// the next group's first; on a linear screen (no bank bits) every step is the stride. Bits 16
// and up of the start count 64 KB banks.
class LineCursor {
public:
    explicit LineCursor(RowWalk& walk) : walk_(walk) {}
    uint16_t Offset() const { return static_cast<uint16_t>(walk_.line_start); }
    uint8_t Bank() const { return static_cast<uint8_t>(walk_.line_start >> 16); }
    bool Crossing() const { return walk_.crossing != 0 && Offset() >= walk_.threshold; }
    // On to the line of `row`, `rows` lines on from this one.
    void Advance(int16_t row, uint16_t rows) {
        walk_.line_start += (row & walk_.group_mask) != 0 ? INTERLEAVE_BANK : rows * walk_.group_step;
    }
    // How many lines from this one on, at most `rows`, start before the first that may pass
    // the window's end (on an unbanked screen there is none).
    uint16_t InWindow(uint16_t rows) const {
        const uint16_t lines = static_cast<uint16_t>((walk_.threshold - 1 - Offset() + walk_.stride) /
                                                     walk_.stride);
        return rows < lines ? rows : lines;
    }

private:
    RowWalk& walk_;
};

// How many of the raw rows from here, at most `rows`, one block copy takes: rows of `length`
// source bytes each, back to back in the source, to lines one stride apart. No more than the
// lines before the first that may pass the window's end, and than fit before the source offset
// passes the end of its segment. The row by row walk would stop where its segment reaches
// SOURCE_END; a source segment 64 KB or more below it cannot get there within one segment's
// bytes, and one nearer goes row by row. (Blocks need a row length and a stride: lines of
// stride 0, which a VESA BIOS may report, all start at the window's start.)
uint16_t RowsOfOneCopy(pc::FarPtr source, uint16_t length, const LineCursor& line,
                       uint16_t rows) {
    if (source.segment > SOURCE_END - 0x1000) return 1;
    rows = line.InWindow(rows);
    const uint16_t in_segment = static_cast<uint16_t>((0xFFFF - source.offset) / length);
    if (rows > in_segment) rows = in_segment;
    return rows != 0 ? rows : 1;
}

}  // namespace

// The walk in C++, for the simulated PC; the stub's is in assembly (platform/dos/row_walk.S).
extern "C" void WalkRows(RowWalk& walk) {
    LineCursor line(walk);
    pc::FarPtr source{walk.source_offset, walk.source_segment};
    const uint16_t stored = walk.store, decoded = walk.length;
    uint16_t advance = walk.advance;
    int16_t row = 0;
    while (walk.rows != 0 && source.segment < SOURCE_END) {
        const pc::FarPtr destination{line.Offset(), walk.video_segment};
        uint16_t rows = 1;
        if (walk.wide) SetBank(line.Bank());
        if (walk.plan == PLAN_RUN_LENGTH) {
            if (!walk.planar) {
                advance = line.Crossing()
                              ? DecodeBankedRunRow(source, destination, stored, decoded)
                              : pc::DecodeRunsFar(destination, source, stored, decoded).consumed;
            } else {
                // Each plane row under the map mask of its plane alone, then all planes again.
                pc::FarPtr unit = source;
                for (uint8_t mask = 1; mask < (1u << walk.planes);
                     mask = static_cast<uint8_t>(mask << 1)) {
                    ports::SetMapMask(mask);
                    unit.offset = static_cast<uint16_t>(
                        unit.offset + pc::DecodeRunsFar(destination, unit, stored, decoded).consumed);
                }
                ports::SetMapMask(ALL_PLANES);
                advance = static_cast<uint16_t>(unit.offset - source.offset);
            }
        } else if (walk.plan == PLAN_BANKED && line.Crossing()) {
            WriteBankedRow(source, destination, stored);
        } else {
            if (walk.in_blocks) rows = RowsOfOneCopy(source, walk.row_length, line, walk.rows);
            if (walk.plan == PLAN_PLANAR_BLOCKS)
                pc::CopyPlanesFar(destination, source, stored, decoded, walk.planes, rows,
                                  walk.stride, ports::SEQUENCER_INDEX, ports::SEQ_MAP_MASK);
            else
                pc::CopyFar(destination.segment, destination.offset, source.segment, source.offset,
                            static_cast<uint16_t>(rows * stored));
        }
        // Where the row by row walk, renormalising before each row, would stand after `rows`.
        // A block's source bytes lie within one segment, so `last` fits in 16 bits.
        const uint16_t last = static_cast<uint16_t>(source.offset + (rows - 1) * advance);
        source.segment = static_cast<uint16_t>(source.segment + (last >> 4));
        source.offset = static_cast<uint16_t>((last & 0x0F) + advance);
        row = static_cast<int16_t>(row + rows);
        line.Advance(row, rows);
        walk.rows = static_cast<uint16_t>(walk.rows - rows);
    }
    walk.source_offset = source.offset;
    walk.source_segment = source.segment;
    walk.advance = advance;
    walk.row = row;
}
#endif

void DrawPicture() {
    const picture::PictureHeader& header = picture::Header();
    const ScreenGeometry& screen = Viewer().geometry;
    RowCursor& cursor = Viewer().cursor;
    const int16_t bits = header.bits_per_pixel;

    cursor.source_row_length = header.bytes_per_row;
    cursor.store_count =
        header.bytes_per_row < screen.bytes_per_line ? header.bytes_per_row : screen.bytes_per_line;
    const bool planar = picture::IsPlanar(bits);
    if (planar) {
        const int16_t length = static_cast<int16_t>(picture::PlaneRowLength(header.width));
        cursor.source_row_length = length;
        // Plane rows are cut at the line's end like every other row, so none reaches the next line.
        cursor.store_count =
            length >= 0 && length < screen.bytes_per_line ? length : screen.bytes_per_line;
    }
    const bool rle = header.compression == picture::COMPRESSION_RLE;
    RowWalk walk{};
    walk.source_offset = header.picture_data_offset;
    walk.source_segment = pc::CodeSegment();
    // As many rows as the picture has and the screen has lines.
    const uint16_t rows = static_cast<uint16_t>(header.height);
    const uint16_t lines = screen.height > 0 ? static_cast<uint16_t>(screen.height) : 0;
    walk.rows = rows < lines ? rows : lines;
    // The counts, unsigned from limits of at least 0: a last run that passes a unit of 32,767
    // bytes takes the produced count to at most 32,830, where a signed 16-bit count would wrap
    // negative and send the decoder on into the units after it.
    walk.store = cursor.store_count > 0 ? static_cast<uint16_t>(cursor.store_count) : 0;
    const uint16_t unit_length = static_cast<uint16_t>(cursor.source_row_length);
    walk.length = rle && cursor.source_row_length < 0 ? 0 : unit_length;
    // A header of 0 or fewer bits per pixel names rows of no planes: each writes the map mask.
    walk.planes = static_cast<uint8_t>(bits > 0 ? bits : 0);
    walk.planar = planar;
    walk.row_length = static_cast<uint16_t>(planar ? walk.planes * unit_length : unit_length);
    walk.advance = walk.row_length;
    walk.store_dwords = walk.store >> 2;
    walk.store_tail = walk.store & 3;
    walk.skip = static_cast<uint16_t>(unit_length - walk.store);
    walk.end_mask = static_cast<uint8_t>(planar ? 1u << walk.planes : 0);

    const LineRule& rule = Viewer().lines;
    walk.stride = rule.stride;
    walk.group_mask = static_cast<uint16_t>((1 << rule.bank_bits) - 1);
    walk.group_step = rule.stride - static_cast<uint32_t>(walk.group_mask) * INTERLEAVE_BANK;
    walk.threshold = CrossingThreshold(rule);
    walk.crossing = rule.crossing;
    walk.video_segment = screen.video_segment;
    walk.wide = Viewer().options.wide_table;
    walk.plan = rle ? PLAN_RUN_LENGTH : walk.wide ? PLAN_BANKED : planar ? PLAN_PLANAR_BLOCKS
                                                                     : PLAN_LINEAR_BLOCKS;
    // Rows of one unit go many to a copy when the units lie back to back, a line long each, on
    // lines that lie back to back on the screen; rows of bit planes always, as each row's
    // planes follow the row before.
    walk.in_blocks = !rle && walk.group_mask == 0 && rule.stride != 0 && walk.row_length != 0 &&
                     (planar || (unit_length == walk.store && walk.store == rule.stride));
    WalkRows(walk);
    // The writers take the counts as arguments, so the cursor's position is written back once.
    cursor.source_segment = walk.source_segment;
    cursor.source_offset = walk.source_offset;
    cursor.source_advance = walk.advance;
    cursor.row_index = walk.row;
}

// The assembly walk reads the fields at these offsets.
static_assert(__builtin_offsetof(RowWalk, source_segment) == 2 &&
              __builtin_offsetof(RowWalk, group_step) == 16 &&
              __builtin_offsetof(RowWalk, line_start) == 20 &&
              __builtin_offsetof(RowWalk, video_segment) == 26 &&
              __builtin_offsetof(RowWalk, beyond) == 32 && __builtin_offsetof(RowWalk, plan) == 34 &&
              __builtin_offsetof(RowWalk, planar) == 39 &&
              __builtin_offsetof(RowWalk, end_mask) == 40 && __builtin_offsetof(RowWalk, step) == 42 &&
              __builtin_offsetof(RowWalk, skip) == 48);
