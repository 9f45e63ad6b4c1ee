// The host backend of the viewer's platform interface: every call acts on the current run's
// simulated machine.
//
// BIOS and DOS calls go through the machine's interrupt entry with real-mode registers. Texts
// and buffers that live in the host's memory pass through a transfer area in the simulated
// conventional memory, where DOS keeps no code of its own in this machine.
#include <cstring>
#include <stdexcept>

#include "contract/load_image.hpp"
#include "contract/run_length.hpp"
#include "platform/host/run_parts.hpp"
#include "platform/pc.hpp"

namespace {

// Physical 0x0500; with TRANSFER_SIZE added the area ends at 0x8000, which is 0x0800:0000.
constexpr uint16_t TRANSFER_SEGMENT = 0x0050;
constexpr uint32_t TRANSFER_SIZE = 0x7B00;  // up to the PSP at 0x0800:0000

// Fetching the machine is itself an event: MachineAtCall ends any run of spin passes and calls
// AtCall first. Functions here therefore fetch it once per platform call and keep the reference.
pcsim::Machine& CurrentMachine() { return host::MachineAtCall(); }

uint8_t* Transfer(pcsim::Machine& m) {
    return m.RamBytes(pcsim::Machine::Physical(TRANSFER_SEGMENT, 0), TRANSFER_SIZE);
}

}  // namespace

namespace pc {

namespace {

using pcsim::Machine;
using pcsim::Regs;

// The registers are a copy that the interrupt changes in place, so the caller's own set stays as
// it was and the results come back by value.
Regs Call(uint8_t vector, Regs regs) {
    CurrentMachine().Interrupt(vector, regs);
    return regs;
}

// A BIOS call that fills a buffer at ES:DI: the buffer goes through the transfer area.
Regs CallWithBuffer(uint8_t vector, Regs regs, uint8_t* buffer, size_t size) {
    // The buffer is copied in as well as out, so the call sees what the caller put there, and
    // bytes it leaves alone return unchanged. The copy back happens whatever status the call
    // gives.
    Machine& m = CurrentMachine();
    uint8_t* transfer = Transfer(m);
    std::memcpy(transfer, buffer, size);
    regs.es = TRANSFER_SEGMENT;
    regs.di = 0;
    m.Interrupt(vector, regs);
    std::memcpy(buffer, transfer, size);
    return regs;
}

}  // namespace

void DosWriteText(const char* text) {
    Machine& m = CurrentMachine();
    // DOS reads up to the '$', so a text need not end in a NUL; a host string may end before.
    size_t length = 0;
    while (length < TRANSFER_SIZE && text[length] != '\0' && text[length] != '$') ++length;
    // The '$' is counted so that it is copied too: "Hi$" gives length 3, with the NUL at index 3.
    if (length < TRANSFER_SIZE && text[length] == '$') ++length;
    // The longest text accepted is TRANSFER_SIZE - 1 bytes, which leaves the last byte of the area
    // for the NUL. The check comes before the copy, so a longer text writes nothing to simulated
    // memory.
    if (length >= TRANSFER_SIZE) throw std::length_error("text too long for DOS");
    std::memcpy(Transfer(m), text, length);
    Transfer(m)[length] = '\0';
    Regs r;
    r.ax = 0x0900;
    r.ds = TRANSFER_SEGMENT;
    r.dx = 0;
    m.Interrupt(0x21, r);
}

// A normal exit leaves Call by the pcsim::Terminated exception, which ViewerRun::Run catches for
// the exit status. The throw below is reached only if the interrupt comes back.
void DosExit(uint8_t status) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x4C00 | status);
    Call(0x21, r);
    throw std::logic_error("DOS returned from terminate");
}

Segment DosGetPsp() {
    Regs r;
    r.ax = 0x6200;
    return Call(0x21, r).bx;
}

// DOS answers in ES:BX, while FarPtr takes the offset first and the segment second.
FarPtr DosGetVector(uint8_t vector) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x3500 | vector);
    Regs out = Call(0x21, r);
    return FarPtr{out.bx, out.es};
}

void DosSetVector(uint8_t vector, FarPtr handler) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x2500 | vector);
    r.ds = handler.segment;
    r.dx = handler.offset;
    Call(0x21, r);
}

// The mode fills only AL, so AH stays 0, which is the set-mode function.
void BiosSetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Call(0x10, r);
}

uint8_t BiosGetMode() {
    Regs r;
    r.ax = 0x0F00;
    return Call(0x10, r).al();
}

uint8_t BiosStateInfo(uint8_t* buffer64) {
    Regs r;
    r.ax = 0x1B00;
    r.bx = 0;
    return CallWithBuffer(0x10, r, buffer64, 64).al();
}

uint8_t BiosEgaInformation() {
    Regs r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    return Call(0x10, r).bl();
}

void BiosSetPaletteRegister(uint8_t reg, uint8_t value) {
    Regs r;
    r.ax = 0x1000;
    // The value goes in BH and the register number in BL: register 2 with value 0x14 gives 0x1402.
    r.bx = static_cast<uint16_t>(value << 8 | reg);
    Call(0x10, r);
}

void BiosSetDacRegister(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    Regs r;
    r.ax = 0x1010;
    r.bx = reg;
    // Green travels in CH, blue in CL and red in DH; the low byte of DX stays 0.
    r.cx = static_cast<uint16_t>(green << 8 | blue);
    r.dx = static_cast<uint16_t>(red << 8);
    Call(0x10, r);
}

uint16_t VbeControllerInfo(uint8_t* buffer256) {
    Regs r;
    r.ax = 0x4F00;
    return CallWithBuffer(0x10, r, buffer256, 256).ax;
}

uint16_t VbeModeInfo(uint16_t mode, uint8_t* buffer256) {
    Regs r;
    r.ax = 0x4F01;
    r.cx = mode;
    return CallWithBuffer(0x10, r, buffer256, 256).ax;
}

uint16_t VbeSetMode(uint16_t mode) {
    Regs r;
    r.ax = 0x4F02;
    r.bx = mode;
    return Call(0x10, r).ax;
}

uint16_t VbeSetWindow(uint8_t window, uint16_t position) {
    Regs r;
    r.ax = 0x4F05;
    r.bx = window;
    r.dx = position;
    return Call(0x10, r).ax;
}

// Takes the same registers as VbeSetWindow but calls the given address directly, without interrupt
// 0x10. Nothing is returned, so the caller learns no status.
void VbeCallWindowFunction(FarPtr function, uint8_t window, uint16_t position) {
    Regs r;
    r.ax = 0x4F05;
    r.bx = window;
    r.dx = position;
    CurrentMachine().FarCall(function.segment, function.offset, r);
}

uint16_t BiosReadKey() {
    Regs r;
    r.ax = 0x0000;
    return Call(0x16, r).ax;
}

// The zero flag, not AX, tells whether a key is waiting, so AX is passed on only when the flag is
// clear. The key stays queued for BiosReadKey.
int32_t BiosPeekKey() {
    Regs r;
    r.ax = 0x0100;
    Regs out = Call(0x16, r);
    return out.zero ? NO_KEY : out.ax;
}

uint32_t BiosTicks() {
    Regs r;
    r.ax = 0x0000;
    Regs out = Call(0x1A, r);
    // CX is the high word: CX 1 and DX 2 give 0x00010002. The cast comes before the shift so that
    // the high bits do not land in a signed int.
    return static_cast<uint32_t>(out.cx) << 16 | out.dx;
}

uint8_t InB(Port port) { return CurrentMachine().In(Number(port)); }
uint16_t InW(Port port) { return CurrentMachine().InWord(Number(port)); }
void OutB(Port port, uint8_t value) { CurrentMachine().Out(Number(port), value); }

// The data port is Next(index_port).
void WriteDacEntries(const uint8_t* palette, uint16_t count, Port index_port) {
    // Goes to the burst routine instead of through OutB, which would fetch the machine anew for
    // each of the four writes of an entry.
    host::OutDacEntries(palette, count, Number(index_port));
}
void OutW(Port port, uint16_t value) { CurrentMachine().OutWord(Number(port), value); }
void IoDelay() { CurrentMachine().IoDelay(); }

void DisableInterrupts() { CurrentMachine().SetInterruptsEnabled(false); }
void EnableInterrupts() { CurrentMachine().SetInterruptsEnabled(true); }
FarPtr TimerTickHandler(void (*tick)()) {
    const pcsim::FarAddress at = CurrentMachine().PlaceHostCode(tick);
    return FarPtr{at.offset, at.segment};
}

// Does not use CurrentMachine, because MachineAtCall clears the spinning flag by which SpinPass
// knows that passes follow each other.
void Spin() { host::SpinPass(); }

uint8_t PeekB(Segment segment, uint16_t offset) {
    Machine& m = CurrentMachine();
    // The time of the access passes before the read, so the byte is the one found at the end of
    // that time. PeekW and the two pokes keep the same order.
    m.Pass(pcsim::cost::MEMORY_BYTE_NS);
    return m.ProgramRead(segment, offset);
}

uint16_t PeekW(Segment segment, uint16_t offset) {
    Machine& m = CurrentMachine();
    m.Pass(2 * pcsim::cost::MEMORY_BYTE_NS);
    uint8_t low = m.ProgramRead(segment, offset);
    // The cast wraps the offset within the segment: a word at 0xFFFF takes its high byte from
    // offset 0.
    uint8_t high = m.ProgramRead(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(high << 8 | low);
}

void PokeB(Segment segment, uint16_t offset, uint8_t value) {
    Machine& m = CurrentMachine();
    m.Pass(pcsim::cost::MEMORY_BYTE_NS);
    m.ProgramWrite(segment, offset, value);
}

void PokeW(Segment segment, uint16_t offset, uint16_t value) {
    Machine& m = CurrentMachine();
    m.Pass(2 * pcsim::cost::MEMORY_BYTE_NS);
    m.ProgramWrite(segment, offset, static_cast<uint8_t>(value));
    m.ProgramWrite(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void CopyFar(Segment to_segment, uint16_t to_offset, Segment from_segment, uint16_t from_offset,
             uint16_t count) {
    Machine& m = CurrentMachine();
    m.ProgramCopy(to_segment, to_offset, from_segment, from_offset, count);
    // Here the bytes move first and the time for all of them passes in one step afterwards.
    m.Pass(count * pcsim::cost::MEMORY_BYTE_NS);
}

// Each row is stored plane by plane: one mask bit is selected, then count bytes go to the same
// line offset. The source moves by unit_length, not count, so bytes beyond count in a unit are
// skipped. With count 80, unit_length 82 and 4 units, a row takes 328 source bytes. The returned
// offset is that of the next unread row, so a caller can go on from there.
uint16_t CopyPlanesFar(FarPtr to, FarPtr from, uint16_t count, uint16_t unit_length, uint8_t units,
                       uint16_t rows, uint16_t line_step, Port port, uint8_t index) {
    constexpr uint8_t ALL_PLANES = 0x0F;
    for (uint16_t row = 0; row < rows; ++row) {
        const uint16_t line = static_cast<uint16_t>(to.offset + row * line_step);
        for (uint8_t plane = 0; plane < units; ++plane) {
            OutB(port, index);
            OutB(Next(port), static_cast<uint8_t>(1u << plane));
            CopyFar(to.segment, line, from.segment, from.offset, count);
            from.offset = static_cast<uint16_t>(from.offset + unit_length);
        }
        // Every row ends with all four planes selected again, so a write that follows the copy
        // does not reach only the last plane.
        OutB(port, index);
        OutB(Next(port), ALL_PLANES);
    }
    return from.offset;
}

void FillWords(Segment segment, uint16_t offset, uint16_t word, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
        PokeW(segment, static_cast<uint16_t>(offset + 2 * i), word);
}

// Decodes whole runs until at least length bytes are produced; a last run may go past it, and a
// length of 0 still decodes one item. Only the first store bytes are written. With store 8 and
// length 10, runs of 6 and 5 produce 11 and write 8. A header with count 0 uses two source bytes
// and produces none.
RunsDecoded DecodeRunsFar(FarPtr to, FarPtr from, uint16_t store, uint16_t length) {
    Machine& m = CurrentMachine();
    const uint16_t start = from.offset;
    auto next = [&] {
        m.Pass(pcsim::cost::MEMORY_BYTE_NS);
        return m.ProgramRead(from.segment, from.offset++);
    };
    uint16_t produced = 0;
    do {
        uint8_t value = next();
        uint8_t count = 1;
        if (value >= picture::FIRST_RUN_HEADER) {
            count = value & picture::RUN_COUNT_MASK;
            value = next();
        }
        for (; count > 0; --count, ++produced) {
            // Bytes past store still count as produced, which keeps the loop's end tied to the
            // data, but they cost no time and leave to.offset alone.
            if (produced >= store) continue;
            m.Pass(pcsim::cost::MEMORY_BYTE_NS);
            m.ProgramWrite(to.segment, to.offset++, value);
        }
    } while (produced < length);
    // The difference is cut to 16 bits, so the bytes used come out right even when the source
    // offset has wrapped past 0xFFFF.
    return RunsDecoded{static_cast<uint16_t>(from.offset - start), produced};
}

// Reads the run directly, so unlike the calls above it neither ends a spin nor calls AtCall.
// ViewerEnd does the same.
Segment CodeSegment() { return host::CurrentRunParts().program.load_segment; }

// Gives a direct pointer into simulated memory: reads and writes through it take no simulated time
// and are not seen as program accesses. The area stops where the palette begins.
uint8_t* HeaderArea() {
    Machine& m = CurrentMachine();
    return m.RamBytes(Machine::Physical(CodeSegment(), picture::HEADER_OFFSET),
                      picture::PALETTE_OFFSET - picture::HEADER_OFFSET);
}

const uint8_t* PicturePalette() {
    const Machine& m = CurrentMachine();
    return m.Ram() + Machine::Physical(CodeSegment(), picture::PALETTE_OFFSET);
}

uint16_t ViewerEnd() { return host::CurrentRunParts().viewer_end; }

}  // namespace pc
