// Row writers. Each stores only the first store-count bytes of a unit, so a row wider than the
// screen is cut at the line's end, and reports how many source bytes the whole unit took, so
// that the display loop can move on to the next unit.
#include "draw/row_writers.hpp"

#include "modes/bank.hpp"
#include "picture/header.hpp"
#include "state.hpp"

namespace {

bool RunLengthCoded() { return picture::Header().compression == picture::COMPRESSION_RLE; }

// The cursor's counts, unsigned from limits of at least 0: a last run that passes a unit of
// 32,767 bytes takes the produced count to at most 32,830, where a signed 16-bit count would
// wrap negative and send the decoder on into the units after it.
uint16_t StoreCount() {
    const int16_t count = Viewer().cursor.store_count;
    return count > 0 ? static_cast<uint16_t>(count) : 0;
}

uint16_t UnitLength() {
    const int16_t length = Viewer().cursor.source_row_length;
    return length > 0 ? static_cast<uint16_t>(length) : 0;
}

// The display loop never stores more of a unit than its decoded length.
uint16_t StoredOf(uint16_t length) { return StoreCount() < length ? StoreCount() : length; }

// The bytes from offset to the window's end, when a line's stored bytes reach it; else 0.
uint16_t UpToWindowEnd(uint16_t offset, uint16_t store) {
    const uint16_t to_end = static_cast<uint16_t>(-offset);  // 0 at offset 0: no store fills it
    return to_end != 0 && store >= to_end ? to_end : 0;
}

// The byte after the window's last one is the first of the next bank.
void NextBank() { SetBank(static_cast<uint16_t>(Viewer().current_bank + 1)); }

pc::FarPtr Advanced(pc::FarPtr p, uint16_t by) {
    return pc::FarPtr{static_cast<uint16_t>(p.offset + by), p.segment};
}

// The raw writers' one block copy, made in one place.
[[gnu::noinline]] void Copy(pc::FarPtr to, pc::FarPtr from, uint16_t count) {
    pc::CopyFar(to.segment, to.offset, from.segment, from.offset, count);
}

}  // namespace

uint16_t DecodeRunRow(pc::FarPtr source, pc::FarPtr destination) {
    const uint16_t length = UnitLength();
    return pc::DecodeRunsFar(destination, source, StoredOf(length), length).consumed;
}

// Decodes up to the window's end, selects the next bank there, stores the rest of a run that
// the end cut, and decodes on from offset 0: the bytes and the bank change land where a bank
// check after every stored byte would put them.
uint16_t DecodeBankedRunRow(pc::FarPtr source, pc::FarPtr destination) {
    const uint16_t length = UnitLength();
    const uint16_t store = StoredOf(length);
    const uint16_t to_end = UpToWindowEnd(destination.offset, store);
    if (to_end == 0) return pc::DecodeRunsFar(destination, source, store, length).consumed;
    const pc::RunsDecoded first = pc::DecodeRunsFar(destination, source, to_end, to_end);
    NextBank();
    // Copies beyond the window's end come only from a run, whose value is the last byte read.
    const uint16_t past = static_cast<uint16_t>(first.produced - to_end);
    const uint8_t value =
        pc::PeekB(source.segment, static_cast<uint16_t>(source.offset + first.consumed - 1));
    for (uint16_t i = 0; i < past && i < store - to_end; ++i)
        pc::PokeB(destination.segment, i, value);
    if (first.produced >= length) return first.consumed;
    const uint16_t rest_stored =
        store > first.produced ? static_cast<uint16_t>(store - first.produced) : 0;
    const pc::RunsDecoded rest =
        pc::DecodeRunsFar(pc::FarPtr{past, destination.segment}, Advanced(source, first.consumed),
                          rest_stored, static_cast<uint16_t>(length - first.produced));
    return static_cast<uint16_t>(first.consumed + rest.consumed);
}

uint16_t WriteRow(pc::FarPtr source, pc::FarPtr destination) {
    if (RunLengthCoded()) return DecodeRunRow(source, destination);
    Copy(destination, source, StoreCount());
    return static_cast<uint16_t>(Viewer().cursor.source_row_length);
}

uint16_t WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint8_t bank, uint8_t crossing) {
    SetBank(bank);
    if (RunLengthCoded())
        return crossing ? DecodeBankedRunRow(source, destination)
                        : DecodeRunRow(source, destination);
    // A crossing line is two block copies split at the window's end, the next bank selected
    // between them.
    const uint16_t store = StoreCount();
    const uint16_t to_end = crossing ? UpToWindowEnd(destination.offset, store) : 0;
    if (to_end == 0) return WriteRow(source, destination);
    Copy(destination, source, to_end);
    NextBank();
    Copy(pc::FarPtr{0, destination.segment}, Advanced(source, to_end),
         static_cast<uint16_t>(store - to_end));
    return static_cast<uint16_t>(Viewer().cursor.source_row_length);
}
