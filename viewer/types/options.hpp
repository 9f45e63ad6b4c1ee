// The results of the command-line switches.
#pragma once

#include <stdint.h>

constexpr uint8_t FLAG_SET = 0xFF;
constexpr int16_t WAIT_FOR_KEY = -1;  // the wait seconds without "/W"

struct ViewerOptions {
    uint8_t stay_in_graphics = 0;         // "/DIS"
    uint8_t wide_table = 0;               // set exactly when the display is a super VGA
    int16_t wait_seconds = WAIT_FOR_KEY;  // "/W": WAIT_FOR_KEY, 0 no wait, 1 to 99 seconds
    uint8_t fade = 0;                     // "/FAD"
    uint16_t key_ends_wait = 0;           // "/KEY": 0 or 0xFFFF
};
