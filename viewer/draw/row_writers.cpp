// Row writers. Each stores only the first store-count bytes of a unit, so a row wider than the
// screen is cut at the line's end, and moves the source past the whole unit.
#include "draw/row_writers.hpp"

#include "modes/bank.hpp"
#include "picture/header.hpp"
#include "state.hpp"

namespace {

constexpr uint8_t RUN_FLAG = 0xC0;
constexpr uint8_t RUN_COUNT_MASK = 0x3F;

bool RunLengthCoded() { return picture::Header().compression == picture::COMPRESSION_RLE; }

uint8_t NextSourceByte(pc::FarPtr& source) {
    uint8_t b = pc::PeekB(source.segment, source.offset);
    source.offset = static_cast<uint16_t>(source.offset + 1);
    Viewer().cursor.source_advance = static_cast<uint16_t>(Viewer().cursor.source_advance + 1);
    return b;
}

// Stores one byte and moves on; on a banked line, an offset that wraps to 0 selects the next bank.
template <bool BANKED>
inline void Store(pc::FarPtr& destination, uint8_t value) {
    pc::PokeB(destination.segment, destination.offset, value);
    destination.offset = static_cast<uint16_t>(destination.offset + 1);
    if (BANKED && destination.offset == 0)
        SetBank(static_cast<uint16_t>(Viewer().current_bank + 1));
}

template <bool BANKED>
void DecodeUnit(pc::FarPtr& source, pc::FarPtr destination) {
    const int16_t store_count = Viewer().cursor.store_count;
    const int16_t length = Viewer().cursor.source_row_length;
    int16_t produced = 0;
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
}

}  // namespace

void DecodeRunRow(pc::FarPtr& source, pc::FarPtr destination) {
    DecodeUnit<false>(source, destination);
}

void DecodeBankedRunRow(pc::FarPtr& source, pc::FarPtr destination) {
    DecodeUnit<true>(source, destination);
}

void WriteRow(pc::FarPtr& source, pc::FarPtr destination) {
    if (RunLengthCoded()) {
        DecodeRunRow(source, destination);
        return;
    }
    if (Viewer().cursor.store_count > 0)
        pc::CopyFar(destination.segment, destination.offset, source.segment, source.offset,
                    static_cast<uint16_t>(Viewer().cursor.store_count));
    source.offset = static_cast<uint16_t>(source.offset + Viewer().cursor.source_row_length);
}

void WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint8_t bank, uint8_t crossing) {
    SetBank(bank);
    if (RunLengthCoded()) {
        if (crossing)
            DecodeBankedRunRow(source, destination);
        else
            DecodeRunRow(source, destination);
        return;
    }
    if (!crossing) {
        WriteRow(source, destination);
        return;
    }
    for (int16_t i = 0; i < Viewer().cursor.store_count; ++i) {
        uint8_t b = pc::PeekB(source.segment, source.offset);
        source.offset = static_cast<uint16_t>(source.offset + 1);
        Store<true>(destination, b);
    }
}
