// Every variable of the viewer, in one object with constant initial values.
//
// On DOS the object sits in the load image with those values. On the host a run starts by
// assigning a fresh object, so that every run begins from the same state.
#pragma once

#include <stdint.h>

#include "control/options.hpp"
#include "detect/display_code.hpp"

struct ViewerState {
    DisplayCode display_code = DISPLAY_NONE;
    ViewerOptions options;
    uint8_t exit_code = 0;            // character code of the key that ended the wait
    uint8_t state_buffer[64] = {};    // for video BIOS function 1Bh; never read
    uint8_t vbe_controller_info[256] = {};
};

extern ViewerState viewer;
