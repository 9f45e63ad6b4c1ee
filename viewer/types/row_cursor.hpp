// The display loop's position in the picture rows and its per-row counts.
#pragma once

#include <stdint.h>

struct RowCursor {
    uint16_t source_segment = 0;
    uint16_t source_offset = 0;
    int16_t row_index = 0;          // picture row, and the screen line it goes to
    int16_t store_count = 0;        // bytes of each unit that reach the screen
    int16_t source_row_length = 0;  // decoded length of one unit
    uint16_t source_advance = 0;    // source bytes the row's units took, all planes
};
