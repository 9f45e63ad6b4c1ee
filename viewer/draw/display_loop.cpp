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

    while (rows_remaining != 0 && cursor.row_index < screen.height) {
        pc::FarPtr source{cursor.source_offset, cursor.source_segment};
        if (Viewer().options.wide_table) {
            const WideLine& line = Viewer().lines.wide[cursor.row_index];
            cursor.source_advance = WriteBankedRow(
                source, pc::FarPtr{line.offset, screen.video_segment}, line.bank, line.crossing);
        } else {
            pc::FarPtr destination{Viewer().lines.narrow[cursor.row_index], screen.video_segment};
            if (!planar) {
                cursor.source_advance = WriteRow(source, destination);
            } else {
                // Each plane row follows the one before it in the source.
                static constexpr uint8_t PLANE_MASKS[] = {0x01, 0x02, 0x04, 0x08};
                pc::FarPtr plane_row = source;
                for (int16_t plane = 0; plane < bits; ++plane) {
                    ports::SetMapMask(PLANE_MASKS[plane]);
                    plane_row.offset =
                        static_cast<uint16_t>(plane_row.offset + WriteRow(plane_row, destination));
                }
                ports::SetMapMask(ALL_PLANES);
                cursor.source_advance = static_cast<uint16_t>(plane_row.offset - source.offset);
            }
        }
        cursor.source_segment =
            static_cast<uint16_t>(cursor.source_segment + (cursor.source_offset >> 4));
        cursor.source_offset =
            static_cast<uint16_t>((cursor.source_offset & 0x0F) + cursor.source_advance);
        ++cursor.row_index;
        --rows_remaining;
    }
}
