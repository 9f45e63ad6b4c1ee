// The run-length coding of the picture rows: which first bytes start a run, and its count.
#pragma once

#include <stdint.h>

namespace picture {

constexpr int16_t COMPRESSION_RLE = 2;  // the compression field's value for run-length rows
constexpr int16_t COMPRESSION_RAW = 1;  // the value written for raw rows (any but 2 reads so)

constexpr uint8_t RUN_FLAG = 0xC0;  // a first byte with both top bits set starts a run
constexpr uint8_t RUN_COUNT_MASK = 0x3F;
// The first byte of the shortest run. 0xC0 would start a run of no copies, which the encoder
// never writes; the decoders take it as a literal, so that every element produces a byte and
// a unit of any bytes ends by its length.
constexpr uint8_t FIRST_RUN_HEADER = RUN_FLAG | 1;
constexpr uint8_t MAX_RUN = RUN_COUNT_MASK;

}  // namespace picture
