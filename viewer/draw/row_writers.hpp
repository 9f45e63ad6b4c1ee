// The row writers of a banked screen, for the lines that cross the window's end: each stores the
// first `store` bytes of one unit from the line's start on, selecting the next bank where the
// window ends. Every other line is one block copy or one DecodeRunsFar (platform/pc.hpp).
#pragma once

#include <stdint.h>

#include "platform/pc.hpp"

// The byte after the window's last one is the first of the next bank: selects it.
extern "C" void NextBank();
// Raw: the bytes up to the window's end, the next bank, the rest.
void WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint16_t store);
// Run-length coded, a unit of `length` decoded bytes: returns the source bytes it took.
uint16_t DecodeBankedRunRow(pc::FarPtr source, pc::FarPtr destination, uint16_t store,
                            uint16_t length);
