// Maps a 64 KB bank of super VGA memory into the window at 0xA000.
#pragma once

#include <stdint.h>

// Only the low 8 bits of value count. Touches no hardware when the bank is already current;
// otherwise programs the bank function of the display's record.
void SetBank(uint16_t value);

// The bank functions of the display records: each chip's sequence, unlocking included.
void ParadiseBank(uint8_t bank);
void AtiBank(uint8_t bank);
void TridentBank(uint8_t bank);
void TsengBank(uint8_t bank);
void OakBank(uint8_t bank);
void VesaBank(uint8_t bank);
