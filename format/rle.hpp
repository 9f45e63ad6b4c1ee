// The run-length coding of one unit of picture data (a row, or one plane row of a planar row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "contract/run_length.hpp"

namespace format {

using picture::MAX_RUN;
using picture::RUN_COUNT_MASK;
using picture::FIRST_RUN_HEADER;
using picture::RUN_FLAG;

// The shortest coding of one unit. Runs end at the unit's end, so units decode independently.
std::vector<uint8_t> EncodeUnit(std::span<const uint8_t> decoded);

// Decodes the unit that starts at source[position] and leaves position after its last
// element. Whole elements are read until decoded_length bytes are produced; the excess tail of
// the last run is dropped, and a 0xC0 run header consumes its value byte and produces nothing.
// Throws Error, leaving position unchanged, when the source ends inside the unit.
std::vector<uint8_t> DecodeUnit(std::span<const uint8_t> source, size_t& position,
                                size_t decoded_length);

// Where the unit that starts at source[position] ends, or nothing when the source ends inside it.
std::optional<size_t> SkipUnit(std::span<const uint8_t> source, size_t position,
                               size_t decoded_length);

}  // namespace format
