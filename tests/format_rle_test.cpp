// Run-length coding of single units: the element rules, unit boundaries and round trips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format/error.hpp"
#include "format/rle.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Parentheses pick the count-and-value constructor; braces would be read as a list of two bytes.
Bytes Repeat(size_t count, uint8_t value) { return Bytes(count, value); }

// `start` and `next` are both offsets into `source`, so a unit can be tested with a neighbour's
// bytes on either side.
struct DecodeCase {
    const char* name;
    Bytes source;
    size_t start;
    size_t decoded_length;
    Bytes expected;
    size_t next;  // where the following unit begins
};

TEST(FormatRle, DecodeReadsWholeElementsAndDropsTheRunTail) {
    // In the second case C5 07 is a run of five, but after the literal 01 a unit of 4 has room for
    // three. Two copies are dropped, yet both bytes count as read, so the next unit begins at 3.
    const DecodeCase cases[] = {
        {"literal then run", {0x05, 0xC3, 0x7F, 0x10}, 0, 4, {0x05, 0x7F, 0x7F, 0x7F}, 3},
        {"run passes the unit end", {0x01, 0xC5, 0x07, 0x09}, 0, 4, {0x01, 0x07, 0x07, 0x07}, 3},
        {"one run is the whole unit", {0xC3, 0x00}, 0, 3, {0x00, 0x00, 0x00}, 2},
        {"C0, a run of none, is a literal", {0xC0, 0x55, 0xC2, 0x11}, 0, 3, {0xC0, 0x55, 0x11}, 4},
        {"C1 carries a high byte", {0xC1, 0xC8, 0xBF}, 0, 1, {0xC8}, 2},
        {"BF is a literal", {0xBF, 0xC1}, 0, 1, {0xBF}, 1},
        {"longest run", {0xFF, 0x20}, 0, 63, Repeat(63, 0x20), 2},
        {"unit in the middle", {0xAA, 0xC2, 0x05, 0x06, 0x07}, 1, 3, {0x05, 0x05, 0x06}, 4},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // DecodeUnit takes the position by reference and moves it past the unit it read.
        size_t position = c.start;
        EXPECT_EQ(format::DecodeUnit(c.source, position, c.decoded_length), c.expected);
        EXPECT_EQ(position, c.next);
        // SkipUnit takes the start by value and returns the end, which must match where decoding
        // stopped.
        EXPECT_EQ(format::SkipUnit(c.source, c.start, c.decoded_length), c.next);
    }
}

TEST(FormatRle, DecodeRefusesAUnitTheSourceCannotComplete) {
    const struct {
        const char* name;
        Bytes source;
        size_t decoded_length;
    } cases[] = {
        {"run header without its value", {0x01, 0xC3}, 4},
        {"too few literals", {0x01, 0x02}, 3},
        {"C0 and too few literals", {0xC0, 0x55}, 3},
        {"empty source", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t position = 0;
        EXPECT_THROW(format::DecodeUnit(c.source, position, c.decoded_length), format::Error);
        // A refused unit leaves the position untouched, not somewhere inside the unit.
        EXPECT_EQ(position, 0u);
        // The same broken units give an empty result here instead of an exception.
        EXPECT_EQ(format::SkipUnit(c.source, 0, c.decoded_length), std::nullopt);
    }
}

TEST(FormatRle, EncodeGivesTheShortestElements) {
    // A run holds at most 63 copies, so 130 splits into 63, 63 and 4: FF 20, FF 20, C4 20. A
    // single copy left over from 64 is a plain literal if low, but needs the header C1 if it is C0
    // or above.
    const struct {
        const char* name;
        Bytes decoded;
        Bytes expected;
    } cases[] = {
        {"high byte alone", {0xC8}, {0xC1, 0xC8}},
        {"BF alone", {0xBF}, {0xBF}},
        {"distinct low bytes", {0x00, 0x01, 0x02}, {0x00, 0x01, 0x02}},
        {"pair", {0x7F, 0x7F}, {0xC2, 0x7F}},
        {"high bytes between literals",
         {0x01, 0xFF, 0xFF, 0x02, 0xC0},
         {0x01, 0xC2, 0xFF, 0x02, 0xC1, 0xC0}},
        {"63 copies", Repeat(63, 0x20), {0xFF, 0x20}},
        {"64 copies of a low byte", Repeat(64, 0x20), {0xFF, 0x20, 0x20}},
        {"64 copies of a high byte", Repeat(64, 0xD0), {0xFF, 0xD0, 0xC1, 0xD0}},
        {"130 copies", Repeat(130, 0x20), {0xFF, 0x20, 0xFF, 0x20, 0xC4, 0x20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format::EncodeUnit(c.decoded), c.expected);
    }
}

TEST(FormatRle, EncodeRefusesAnEmptyUnit) { EXPECT_THROW(format::EncodeUnit({}), format::Error); }

// Units of runs and noise, many of them high bytes, encoded one after another: each must
// decode to itself and end exactly where the next begins.
TEST(FormatRle, ConsecutiveUnitsRoundTrip) {
    // The fixed seed gives the same units on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<Bytes> units;
    Bytes stream;
    for (int unit = 0; unit < 300; ++unit) {
        Bytes decoded;
        const size_t length = 1 + random() % 300;
        while (decoded.size() < length) {
            const uint8_t value = random() % 2 ? static_cast<uint8_t>(0xC0 + random() % 64)
                                               : static_cast<uint8_t>(random());
            // A third of the draws may be runs of up to 150 copies, long enough to need more than
            // one element.
            const size_t run = random() % 3 == 0 ? 1 + random() % 150 : 1;
            decoded.insert(decoded.end(), std::min(run, length - decoded.size()), value);
        }
        const Bytes encoded = format::EncodeUnit(decoded);
        // The worst case is a lone high byte, which takes two bytes: C1 and itself.
        EXPECT_LE(encoded.size(), 2 * decoded.size());
        stream.insert(stream.end(), encoded.begin(), encoded.end());
        units.push_back(decoded);
    }
    // The position carries over from unit to unit, so one wrong end would shift all that follow;
    // hence the assertion that stops at the first mismatch.
    size_t position = 0;
    for (const Bytes& decoded : units)
        ASSERT_EQ(format::DecodeUnit(stream, position, decoded.size()), decoded);
    EXPECT_EQ(position, stream.size());
}

}  // namespace
