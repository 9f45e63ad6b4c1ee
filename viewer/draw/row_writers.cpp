// Row writers. Each stores only the first store-count bytes of a unit, so a row wider than the
// screen is cut at the line's end, and reports how many source bytes the whole unit took, so
// that the display loop can move on to the next unit.
#include "draw/row_writers.hpp"

#include "modes/bank.hpp"
#include "picture/header.hpp"
#include "state.hpp"

namespace {

using picture::RUN_COUNT_MASK;
using picture::RUN_FLAG;

uint8_t NextSourceByte(pc::FarPtr& source) { return pc::PeekB(source.segment, source.offset++); }

bool RunLengthCoded() { return picture::Header().compression == picture::COMPRESSION_RLE; }

// Stores one byte and moves on; on a banked line, an offset that wraps to 0 selects the next bank.
template <bool BANKED>
inline void Store(pc::FarPtr& destination, uint8_t value) {
    pc::PokeB(destination.segment, destination.offset, value);
    destination.offset = static_cast<uint16_t>(destination.offset + 1);
    if (BANKED && destination.offset == 0)
        SetBank(static_cast<uint16_t>(Viewer().current_bank + 1));
}

// Counts unsigned, from limits of at least 0: a last run that passes a unit of 32,767 bytes
// takes the count to at most 32,830, where a signed 16-bit count would wrap negative and send
// the decoder on into the units after it.
template <bool BANKED>
uint16_t DecodeUnit(pc::FarPtr source, pc::FarPtr destination) {
    const int16_t signed_store_count = Viewer().cursor.store_count;
    const int16_t signed_length = Viewer().cursor.source_row_length;
    const uint16_t store_count = signed_store_count > 0 ? signed_store_count : 0;
    const uint16_t length = signed_length > 0 ? signed_length : 0;
    const uint16_t start = source.offset;
    uint16_t produced = 0;
    do {
        uint8_t b = NextSourceByte(source);
        if ((b & RUN_FLAG) == RUN_FLAG) {
            uint8_t count = b & RUN_COUNT_MASK;
            uint8_t value = NextSourceByte(source);
            for (; count > 0; --count, ++produced)
                if (produced < store_count) Store<BANKED>(destination, value);
        } else {
            if (produced < store_count) Store<BANKED>(destination, b);
            ++produced;
        }
    } while (produced < length);
    return static_cast<uint16_t>(source.offset - start);
}

}  // namespace

uint16_t DecodeRunRow(pc::FarPtr source, pc::FarPtr destination) {
    return DecodeUnit<false>(source, destination);
}

uint16_t DecodeBankedRunRow(pc::FarPtr source, pc::FarPtr destination) {
    return DecodeUnit<true>(source, destination);
}

uint16_t WriteRow(pc::FarPtr source, pc::FarPtr destination) {
    if (RunLengthCoded()) return DecodeRunRow(source, destination);
    if (Viewer().cursor.store_count > 0)
        pc::CopyFar(destination.segment, destination.offset, source.segment, source.offset,
                    static_cast<uint16_t>(Viewer().cursor.store_count));
    return static_cast<uint16_t>(Viewer().cursor.source_row_length);
}

uint16_t WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint8_t bank, uint8_t crossing) {
    SetBank(bank);
    if (RunLengthCoded())
        return crossing ? DecodeBankedRunRow(source, destination)
                        : DecodeRunRow(source, destination);
    if (!crossing) return WriteRow(source, destination);
    for (int16_t i = 0; i < Viewer().cursor.store_count; ++i)
        Store<true>(destination, NextSourceByte(source));
    return static_cast<uint16_t>(Viewer().cursor.source_row_length);
}
