// The row writers: one unit of picture data into one screen line. Each returns the source
// bytes the unit took: its decoded length when raw, the elements read when run-length coded.
#pragma once

#include <stdint.h>

#include "platform/pc.hpp"

// Raw or run-length coded, within one window.
uint16_t WriteRow(pc::FarPtr source, pc::FarPtr destination);
// One run-length coded unit.
uint16_t DecodeRunRow(pc::FarPtr source, pc::FarPtr destination);
// A line of a banked screen: selects its bank, and the next one where it crosses the window's end.
uint16_t WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint8_t bank, uint8_t crossing);
// DecodeRunRow with a bank step after every stored byte.
uint16_t DecodeBankedRunRow(pc::FarPtr source, pc::FarPtr destination);
