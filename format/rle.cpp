// Run-length elements: a literal byte below 0xC0, or a run header and its value byte.
#include "format/rle.hpp"

#include <string>

#include "format/error.hpp"

namespace format {
namespace {

// Codes and decodes one unit at a time, with no state kept between units. DecodeUnit and SkipUnit
// share WalkUnit, so both agree on where a unit ends; they differ only in whether the produced
// bytes are kept. Decoding needs the unit's length from the caller, because the coded bytes carry
// no end mark.
void RequireUnitLength(size_t decoded_length) {
    if (decoded_length == 0) throw Error("a run-length unit decodes to at least one byte");
}

// Reads the elements of one unit, handing each produced byte inside the unit to store.
// Returns the position after the last element, or nothing when the source ends first.
template <typename Store>
std::optional<size_t> WalkUnit(std::span<const uint8_t> source, size_t position,
                               size_t decoded_length, Store store) {
    size_t produced = 0;
    // Each pass consumes at least one source byte, so even a stream of zero-count runs ends, at
    // the latest when the source does.
    while (produced < decoded_length) {
        if (position >= source.size()) return std::nullopt;
        const uint8_t first = source[position++];
        if (first < FIRST_RUN_HEADER) {
            store(first);
            ++produced;
            continue;
        }
        if (position >= source.size()) return std::nullopt;
        const uint8_t value = source[position++];
        // With 3 bytes still wanted, a run of 5 stores 3 and drops 2; its value byte is already
        // consumed, so the next unit starts cleanly after it.
        for (size_t count = first & RUN_COUNT_MASK; count > 0 && produced < decoded_length;
             --count) {
            store(value);
            ++produced;
        }
    }
    return position;
}

}  // namespace

std::vector<uint8_t> EncodeUnit(std::span<const uint8_t> decoded) {
    RequireUnitLength(decoded.size());
    std::vector<uint8_t> encoded;
    encoded.reserve(decoded.size() + decoded.size() / 8);
    for (size_t start = 0; start < decoded.size();) {
        const uint8_t value = decoded[start];
        size_t run = 1;
        while (start + run < decoded.size() && decoded[start + run] == value && run < MAX_RUN)
            ++run;
        // A lone byte with both flag bits set would read back as a run header, so it is stored as
        // a run of one: 0xC1 becomes 0xC1 0xC1, while 0x05 stays one byte.
        if (run == 1 && (value & RUN_FLAG) != RUN_FLAG) {
            encoded.push_back(value);
        } else {
            encoded.push_back(static_cast<uint8_t>(RUN_FLAG | run));
            encoded.push_back(value);
        }
        start += run;
    }
    return encoded;
}

std::vector<uint8_t> DecodeUnit(std::span<const uint8_t> source, size_t& position,
                                size_t decoded_length) {
    RequireUnitLength(decoded_length);
    std::vector<uint8_t> decoded;
    decoded.reserve(decoded_length);
    const auto end =
        WalkUnit(source, position, decoded_length, [&](uint8_t byte) { decoded.push_back(byte); });
    if (!end)
        throw Error("run-length data end inside a unit: " + std::to_string(decoded.size()) +
                    " of " + std::to_string(decoded_length) + " bytes decoded from source offset " +
                    std::to_string(position) + " when the source ends at " +
                    std::to_string(source.size()));
    // Moved only after success, so the message above still reports the unit's start.
    position = *end;
    return decoded;
}

std::optional<size_t> SkipUnit(std::span<const uint8_t> source, size_t position,
                               size_t decoded_length) {
    RequireUnitLength(decoded_length);
    return WalkUnit(source, position, decoded_length, [](uint8_t) {});
}

}  // namespace format
