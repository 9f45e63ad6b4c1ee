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

namespace {

constexpr uint8_t ALL_PLANES = 0x0F;
// DOS loads a program, rows and all, below the video memory at A000h. A header that walks the
// source beyond it names no rows of the file; stopping there keeps every read inside 1 MB.
constexpr pc::Segment SOURCE_END = 0xA000;

// How each row reaches the screen, chosen once per picture. Each plan has one writer.
enum class Plan : uint8_t {
    LINEAR_BLOCKS,  // raw rows of one unit on an unbanked screen: block copies
    PLANAR_BLOCKS,  // raw rows of bit planes: the assembly loop of plane rows and map masks
    BANKED,         // raw rows on a banked screen: block copies within a bank, crossing lines
                    // split at the window's end
    RUN_LENGTH,     // run-length coded rows, on any screen: one decode per unit
};

// The start of each screen line in turn, stepped from the one before it as LineStart lays them
// out: one 8 KB bank on within a group of interleaved lines, and from a group's last line to
// the next group's first; on a linear screen (no bank bits) every step is the stride. Bits 16
// and up of the start count 64 KB banks.
class LineCursor {
public:
    explicit LineCursor(const LineRule& rule)
        : group_mask_(static_cast<uint16_t>((1 << rule.bank_bits) - 1)),
          group_step_(rule.stride - static_cast<uint32_t>(group_mask_) * INTERLEAVE_BANK),
          threshold_(CrossingThreshold(rule)),
          crossing_(rule.crossing) {}
    uint16_t Offset() const { return static_cast<uint16_t>(start_); }
    uint8_t Bank() const { return static_cast<uint8_t>(start_ >> 16); }
    bool Crossing() const { return crossing_ != 0 && Offset() >= threshold_; }
    bool Linear() const { return group_mask_ == 0; }
    // On to the line of `row`, `rows` lines on from this one.
    void Advance(int16_t row, uint16_t rows) {
        start_ += (row & group_mask_) != 0 ? INTERLEAVE_BANK : rows * group_step_;
    }
    // How many lines from this one on, at most `rows`, start before the first that may pass
    // the window's end (on an unbanked screen there is none).
    uint16_t InWindow(uint16_t stride, uint16_t rows) const {
        const uint16_t lines =
            static_cast<uint16_t>((threshold_ - 1 - Offset() + stride) / stride);
        return rows < lines ? rows : lines;
    }

private:
    uint32_t start_ = 0;
    uint16_t group_mask_;
    uint32_t group_step_;
    uint16_t threshold_;
    uint8_t crossing_;
};

// How many of the raw rows from here, at most `rows`, one block copy takes: rows of `length`
// source bytes each, back to back in the source, to lines one stride apart. No more than the
// lines before the first that may pass the window's end, and than fit before the source offset
// passes the end of its segment. The row by row walk would stop where its segment reaches
// SOURCE_END; a source segment 64 KB or more below it cannot get there within one segment's
// bytes, and one nearer goes row by row, as do lines of stride 0 (which a VESA BIOS may report:
// they all start at the window's start).
uint16_t RowsOfOneCopy(pc::FarPtr source, uint16_t length, const LineCursor& line,
                       uint16_t stride, uint16_t rows) {
    if (source.segment > SOURCE_END - 0x1000 || length == 0 || stride == 0) return 1;
    rows = line.InWindow(stride, rows);
    const uint16_t in_segment = static_cast<uint16_t>((0xFFFF - source.offset) / length);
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
    // The counts, unsigned from limits of at least 0: a last run that passes a unit of 32,767
    // bytes takes the produced count to at most 32,830, where a signed 16-bit count would wrap
    // negative and send the decoder on into the units after it.
    const uint16_t stored = cursor.store_count > 0 ? static_cast<uint16_t>(cursor.store_count) : 0;
    const uint16_t unit_length = static_cast<uint16_t>(cursor.source_row_length);
    const uint16_t decoded = cursor.source_row_length > 0 ? unit_length : 0;
    // A header of 0 or fewer bits per pixel names rows of no planes: each writes the map mask.
    const uint8_t planes = static_cast<uint8_t>(bits > 0 ? bits : 0);
    const uint16_t row_length = static_cast<uint16_t>(planar ? planes * unit_length : unit_length);

    const LineRule& rule = Viewer().lines;
    LineCursor line(rule);
    const bool wide = Viewer().options.wide_table;
    const Plan plan = header.compression == picture::COMPRESSION_RLE ? Plan::RUN_LENGTH
                      : wide                                         ? Plan::BANKED
                      : planar                                       ? Plan::PLANAR_BLOCKS
                                                                     : Plan::LINEAR_BLOCKS;
    // Rows of one unit go many to a copy when the units lie back to back, a line long each, on
    // lines that lie back to back on the screen; rows of bit planes always, as each row's planes
    // follow the row before.
    const bool in_blocks =
        line.Linear() && (planar || (unit_length == stored && stored == rule.stride));

    pc::FarPtr source{header.picture_data_offset, pc::CodeSegment()};
    int16_t row = 0;
    uint16_t advance = row_length;
    while (rows_remaining != 0 && row < screen.height && source.segment < SOURCE_END) {
        const pc::FarPtr destination{line.Offset(), screen.video_segment};
        uint16_t rows = 1;
        if (plan == Plan::RUN_LENGTH) {
            if (wide) SetBank(line.Bank());
            if (!planar) {
                advance = line.Crossing()
                              ? DecodeBankedRunRow(source, destination, stored, decoded)
                              : pc::DecodeRunsFar(destination, source, stored, decoded).consumed;
            } else {
                // Each plane row under the map mask of its plane alone, then all planes again.
                pc::FarPtr unit = source;
                for (uint8_t mask = 1; mask < (1u << planes); mask = static_cast<uint8_t>(mask << 1)) {
                    ports::SetMapMask(mask);
                    unit.offset = static_cast<uint16_t>(
                        unit.offset + pc::DecodeRunsFar(destination, unit, stored, decoded).consumed);
                }
                ports::SetMapMask(ALL_PLANES);
                advance = static_cast<uint16_t>(unit.offset - source.offset);
            }
        } else if (plan == Plan::BANKED && line.Crossing()) {
            SetBank(line.Bank());
            WriteBankedRow(source, destination, stored);
        } else {
            if (in_blocks) {
                const uint16_t lines_left = static_cast<uint16_t>(screen.height - row);
                rows = RowsOfOneCopy(source, row_length, line, rule.stride,
                                     rows_remaining < lines_left ? rows_remaining : lines_left);
            }
            if (plan == Plan::PLANAR_BLOCKS) {
                pc::CopyPlanesFar(destination, source, stored, unit_length, planes, rows,
                                  rule.stride, ports::SEQUENCER_INDEX, ports::SEQ_MAP_MASK);
            } else {
                if (plan == Plan::BANKED) SetBank(line.Bank());
                pc::CopyFar(destination.segment, destination.offset, source.segment, source.offset,
                            static_cast<uint16_t>(rows * stored));
            }
        }
        // Where the row by row walk, renormalising before each row, would stand after `rows`.
        // A block's source bytes lie within one segment, so `last` fits in 16 bits.
        const uint16_t last = static_cast<uint16_t>(source.offset + (rows - 1) * advance);
        source.segment = static_cast<uint16_t>(source.segment + (last >> 4));
        source.offset = static_cast<uint16_t>((last & 0x0F) + advance);
        row = static_cast<int16_t>(row + rows);
        line.Advance(row, rows);
        rows_remaining = static_cast<uint16_t>(rows_remaining - rows);
    }
    // The writers take the counts as arguments, so the cursor's position is written back once.
    cursor.source_segment = source.segment;
    cursor.source_offset = source.offset;
    cursor.source_advance = advance;
    cursor.row_index = row;
}
