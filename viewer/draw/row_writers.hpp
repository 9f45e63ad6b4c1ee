// The row writers: one unit of picture data into one screen line.
#pragma once

#include <stdint.h>

#include "platform/pc.hpp"

// Raw or run-length coded, within one window. Leaves source just past the unit.
void WriteRow(pc::FarPtr& source, pc::FarPtr destination);
// One run-length coded unit; adds the source bytes it reads to the source advance.
void DecodeRunRow(pc::FarPtr& source, pc::FarPtr destination);
// A line of a banked screen: selects its bank, and the next one where it crosses the window's end.
void WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint8_t bank, uint8_t crossing);
// DecodeRunRow with a bank step after every stored byte.
void DecodeBankedRunRow(pc::FarPtr& source, pc::FarPtr destination);
