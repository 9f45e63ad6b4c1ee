// Every variable of the viewer, in one object with constant initial values.
//
// On DOS the object sits in the load image with those values (state.cpp). On the host each run
// owns one, fresh, so that every run begins from the same state (platform/host/run.hpp).
#pragma once

#include <stdint.h>

#include "platform/pc.hpp"
#include "types/display_code.hpp"
#include "types/geometry.hpp"
#include "types/options.hpp"
#include "types/row_cursor.hpp"

// Buffers that are never live at once share memory. The state information is taken at adapter
// detection and never read; the VESA controller information comes after it, and the mode
// information at mode setting, which keeps what drawing needs of it (the granularity shift and
// the window function). The working palette is cleared as the palette is first loaded, after
// the controller information and before the mode information; after that only the fades use
// it, once the picture is drawn. On DOS they lie over code that is dead by then (viewer.ld),
// so they hold no value before they are written.
union ScratchBuffers {
    struct {
        union {
            uint8_t state_buffer[64];  // for video BIOS function 1Bh; never read
            uint8_t vbe_controller_info[256];
        };
        uint8_t vbe_mode_info[256];  // mode 101h
    };
    uint8_t working_palette[768] = {};  // the colours the fades program
};

struct ViewerState {
    DisplayCode display_code = DISPLAY_NONE;
    ViewerOptions options;
    uint8_t exit_code = 0;  // character code of the key that ended the wait
    // Set once a DAC load's retrace wait has run out its limit (palette/palette.cpp).
    uint8_t retrace_never_ends = 0;
    // Shared with the timer-tick handler while a timed wait runs (control/timed_wait.cpp).
    uint16_t tick_countdown = 0;            // ticks still to wait; 0 when no timed wait runs
    pc::FarPtr saved_tick_vector = {0, 0};  // the 1Ch handler in place before the wait
#ifndef VIEWER_DOS
    ScratchBuffers scratch;
#endif
    ScreenGeometry geometry;
    LineRule lines;
    int16_t current_bank = -1;          // -1 until a bank has been selected
    pc::Port ati_port = pc::PortAt(0);  // ATI extended register port, from the video BIOS ROM
    uint16_t granularity_shift = 0;     // VESA: bank number to window position
    pc::FarPtr vesa_window_function = {0, 0};  // VESA: absent when the segment is 0
    RowCursor cursor;
};

// The viewer's variables: on DOS the one object in the load image, on the host the running
// viewer's.
#ifdef VIEWER_DOS
extern ViewerState viewer_state;
inline ViewerState& Viewer() { return viewer_state; }
extern "C" ScratchBuffers scratch_buffers;  // viewer.ld: over the command-line parser
inline ScratchBuffers& Scratch() { return scratch_buffers; }
#else
ViewerState& Viewer();
inline ScratchBuffers& Scratch() { return Viewer().scratch; }
#endif
