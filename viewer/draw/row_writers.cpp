// The row writers of the lines that cross the window's end. They put the bytes and the bank
// change where a bank check after every stored byte would put them: the bank step comes right
// after the byte stored at offset 0xFFFF, and the bytes after it go on from offset 0 of the
// next bank, which is the byte that follows in video memory.
#include "draw/row_writers.hpp"

#include "modes/bank.hpp"
#include "state.hpp"

namespace {

// The bytes from offset to the window's end, when a line's stored bytes reach it; else 0.
uint16_t UpToWindowEnd(uint16_t offset, uint16_t store) {
    const uint16_t to_end = static_cast<uint16_t>(-offset);  // 0 at offset 0: no store fills it
    return to_end != 0 && store >= to_end ? to_end : 0;
}


pc::FarPtr Advanced(pc::FarPtr p, uint16_t by) {
    return pc::FarPtr{static_cast<uint16_t>(p.offset + by), p.segment};
}

[[gnu::noinline]] void Copy(pc::FarPtr to, pc::FarPtr from, uint16_t count) {
    pc::CopyFar(to.segment, to.offset, from.segment, from.offset, count);
}

}  // namespace

extern "C" void NextBank() { SetBank(static_cast<uint16_t>(Viewer().current_bank + 1)); }

void WriteBankedRow(pc::FarPtr source, pc::FarPtr destination, uint16_t store) {
    const uint16_t to_end = UpToWindowEnd(destination.offset, store);
    Copy(destination, source, to_end != 0 ? to_end : store);
    if (to_end == 0) return;
    NextBank();
    Copy(pc::FarPtr{0, destination.segment}, Advanced(source, to_end),
         static_cast<uint16_t>(store - to_end));
}

// Decodes up to the window's end, selects the next bank there, stores the rest of a run that
// the end cut, and decodes on from where that rest ends.
uint16_t DecodeBankedRunRow(pc::FarPtr source, pc::FarPtr destination, uint16_t store,
                            uint16_t length) {
    const uint16_t to_end = UpToWindowEnd(destination.offset, store);
    if (to_end == 0) return pc::DecodeRunsFar(destination, source, store, length).consumed;
    const pc::RunsDecoded first = pc::DecodeRunsFar(destination, source, to_end, to_end);
    // A unit that ended short of the window's end ends there: no bank step, no more bytes.
    if (first.produced < to_end) return first.consumed;
    NextBank();
    // Copies beyond the window's end come only from a run, whose value is the last byte read;
    // they are stored up to the store count, which may end inside them.
    const uint16_t past = static_cast<uint16_t>(first.produced - to_end);
    const uint16_t rest = static_cast<uint16_t>(store - to_end);
    const uint8_t value =
        pc::PeekB(source.segment, static_cast<uint16_t>(source.offset + first.consumed - 1));
    for (uint16_t i = 0; i < past && i < rest; ++i) pc::PokeB(destination.segment, i, value);
    if (first.produced >= length) return first.consumed;
    const uint16_t rest_stored = past < rest ? static_cast<uint16_t>(rest - past) : 0;
    const pc::RunsDecoded second =
        pc::DecodeRunsFar(pc::FarPtr{past, destination.segment}, Advanced(source, first.consumed),
                          rest_stored, static_cast<uint16_t>(length - first.produced));
    return static_cast<uint16_t>(first.consumed + second.consumed);
}
