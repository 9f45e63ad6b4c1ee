// Maps a 64 KB bank of super VGA memory into the window at 0xA000.
#pragma once

#include <stdint.h>

// Only the low 8 bits of value count. Touches no hardware when the bank is already current.
void SetBank(uint16_t value);
