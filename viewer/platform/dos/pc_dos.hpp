// The real-mode implementation of the platform interface: inline assembly, one segment.
//
// The code runs with CS = DS = ES = SS (set up by entry.S). The compiler relies on ES = DS,
// so far accesses go through FS, and anything that loads DS or ES restores it at once.
#pragma once

#include "contract/run_length.hpp"

extern "C" {
extern uint8_t picture_header_area[];  // image offset 0x0003, laid down by entry.S
extern uint8_t picture_palette[];      // image offset 0x0036
extern char viewer_end[];              // from the linker script
extern char timer_tick_stub[];         // timer_tick.S: the interrupt entry on vector 1Ch
extern uint16_t timer_tick_body;       // timer_tick.S: where the entry calls, a near address
}

namespace pc {
namespace dos {

// The registers of one software interrupt. BIOS and DOS calls go through Call(), except those
// that pass a segment register or return a flag, which have their own assembly: DosGetVector
// (ES), DosSetVector (DS), BiosPeekKey (the zero flag), and the window function's far call;
// and the keyboard's, which change AX alone.
// A call's registers start out as whatever they hold: each call sets those that its function
// reads, and the others cost no instruction. (The empty assembly gives them those values.)
struct Regs {
    uint16_t ax, bx, cx, dx, si, di;
    [[gnu::always_inline]] Regs() {
        asm("" : "=a"(ax), "=b"(bx), "=c"(cx), "=d"(dx), "=S"(si), "=D"(di));
    }
};

// Some BIOSes change BP, DS or ES; keep them around every call.
template <uint8_t VECTOR>
[[gnu::always_inline]] inline void Call(Regs& r) {
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "int %6\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
        : "i"(VECTOR)
        : "memory", "cc");
}

constexpr uint8_t VIDEO = 0x10;
constexpr uint8_t TIME = 0x1A;
constexpr uint8_t DOS = 0x21;

inline uint32_t Near(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace dos

// ---- DOS -----------------------------------------------------------------------------

inline void DosWriteText(const char* text) {
    dos::Regs r;
    r.ax = 0x0900;
    r.dx = static_cast<uint16_t>(dos::Near(text));
    dos::Call<dos::DOS>(r);
}

[[noreturn]] inline void DosExit(uint8_t status) {
    dos::Regs r;
    r.ax = static_cast<uint16_t>(0x4C00u | status);
    dos::Call<dos::DOS>(r);
    __builtin_unreachable();
}

inline Segment DosGetPsp() {
    dos::Regs r;
    r.ax = 0x6200;
    dos::Call<dos::DOS>(r);
    return static_cast<Segment>(r.bx);
}

// DOS reads and writes only the 16-bit halves here, and 16-bit operands need no size prefix.
inline FarPtr DosGetVector(uint8_t vector) {
    uint16_t offset;
    uint16_t segment;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "mov %%es, %%dx\n\t"
        "popw %%es"
        : "=b"(offset), "=d"(segment)
        : "a"(static_cast<uint16_t>(0x3500u | vector))
        : "memory", "cc");
    return FarPtr{offset, segment};
}

inline void DosSetVector(uint8_t vector, FarPtr handler) {
    asm volatile(
        "pushw %%ds\n\t"
        "mov %w2, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<uint16_t>(0x2500u | vector)), "d"(handler.offset), "r"(handler.segment)
        : "memory", "cc");
}

// ---- Video BIOS ----------------------------------------------------------------------

inline void BiosSetMode(uint8_t mode) {
    dos::Regs r;
    r.ax = mode;
    dos::Call<dos::VIDEO>(r);
}

inline uint8_t BiosGetMode() {
    dos::Regs r;
    r.ax = 0x0F00;
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint8_t>(r.ax);
}

inline uint8_t BiosStateInfo(uint8_t* buffer64) {
    dos::Regs r;
    r.ax = 0x1B00;
    r.bx = 0;  // implementation type 0
    r.di = static_cast<uint16_t>(dos::Near(buffer64));
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint8_t>(r.ax);
}

inline uint8_t BiosEgaInformation() {
    dos::Regs r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint8_t>(r.bx);
}

inline void BiosSetPaletteRegister(uint8_t reg, uint8_t value) {
    dos::Regs r;
    r.ax = 0x1000;
    r.bx = static_cast<uint16_t>(value << 8 | reg);
    dos::Call<dos::VIDEO>(r);
}

inline void BiosSetDacRegister(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    dos::Regs r;
    r.ax = 0x1010;
    r.bx = reg;
    r.cx = static_cast<uint16_t>(green << 8 | blue);
    r.dx = static_cast<uint16_t>(red << 8);
    dos::Call<dos::VIDEO>(r);
}

// ---- VESA BIOS Extension -------------------------------------------------------------

inline uint16_t VbeControllerInfo(uint8_t* buffer256) {
    dos::Regs r;
    r.ax = 0x4F00;
    r.di = static_cast<uint16_t>(dos::Near(buffer256));
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint16_t>(r.ax);
}

inline uint16_t VbeModeInfo(uint16_t mode, uint8_t* buffer256) {
    dos::Regs r;
    r.ax = 0x4F01;
    r.cx = mode;
    r.di = static_cast<uint16_t>(dos::Near(buffer256));
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint16_t>(r.ax);
}

inline uint16_t VbeSetMode(uint16_t mode) {
    dos::Regs r;
    r.ax = 0x4F02;
    r.bx = mode;
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint16_t>(r.ax);
}

inline uint16_t VbeSetWindow(uint8_t window, uint16_t position) {
    dos::Regs r;
    r.ax = 0x4F05;
    r.bx = window;  // BH = 0: set window position
    r.dx = position;
    dos::Call<dos::VIDEO>(r);
    return static_cast<uint16_t>(r.ax);
}

// The far call's target sits at a fixed address, so that the pushes before the call cannot move
// the operand, as they would move one addressed through the stack pointer.
inline FarPtr window_function_target;

// The window function takes the registers of 4F05h and, by the VBE standard, may destroy AX and
// DX (DOSBox's leaves its status in AX). The standard promises nothing about the others, so only
// SP is taken as kept; BP and the segment registers are saved around the call.
inline void VbeCallWindowFunction(FarPtr function, uint8_t window, uint16_t position) {
    window_function_target = function;
    uint32_t ax = 0x4F05u, bx = window, dx = position;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "lcallw *%3\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+d"(dx)
        : "m"(window_function_target)
        : "memory", "cc", "ecx", "esi", "edi");
}

// ---- Keyboard and timer --------------------------------------------------------------

// The keyboard BIOS changes only AX and the flags; BP is kept as around every call.
inline uint16_t BiosReadKey() {
    uint16_t key = 0x0000;
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x16\n\t"
        "popl %%ebp"
        : "+a"(key)
        :
        : "memory", "cc");
    return key;
}

// The key comes back in a register, never through memory: the timer-tick handler calls this on
// a stack that is not in the viewer's segment.
inline int32_t BiosPeekKey() {
    uint16_t key;
    bool none;
    asm volatile(
        "movb $0x01, %%ah\n\t"
        "pushl %%ebp\n\t"
        "int $0x16\n\t"
        "popl %%ebp"
        : "=a"(key), "=@ccz"(none)
        :
        : "memory");
    return none ? NO_KEY : key;
}

inline uint32_t BiosTicks() {
    dos::Regs r;
    r.ax = 0x0000;
    dos::Call<dos::TIME>(r);
    return static_cast<uint32_t>(r.cx) << 16 | r.dx;
}

// ---- I/O ports -----------------------------------------------------------------------

inline uint8_t InB(Port port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(Number(port)));
    return value;
}

inline uint16_t InW(Port port) {
    uint16_t value;
    asm volatile("inw %w1, %0" : "=a"(value) : "Nd"(Number(port)));
    return value;
}

inline void OutB(Port port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(Number(port)));
}

inline void OutW(Port port, uint16_t value) {
    asm volatile("outw %0, %w1" : : "a"(value), "Nd"(Number(port)));
}

// Four entries a pass, each in fourteen instructions: its number from BL, and three components.
// A count that is no multiple of 4 starts the first pass at the entry that leaves a whole number
// of passes.
inline void WriteDacEntries(const uint8_t* palette, uint16_t count, Port index_port) {
    uint32_t si = dos::Near(palette), cx = count, dx = Number(index_port), di = count & 3;
    asm volatile(
        "xorb %%bl, %%bl\n\t"
        "shrw $2, %%cx\n\t"
        "addw %%di, %%di\n\t"
        "jz dac_entry_1_%=\n\t"
        "incw %%cx\n\t"
        "jmp *dac_starts_%=(%%di)\n"
        "dac_starts_%=:\n\t"
        ".word dac_entry_1_%=, dac_entry_4_%=, dac_entry_3_%=, dac_entry_2_%=\n"
        ".irp entry, 1, 2, 3, 4\n"
        "dac_entry_\\entry\\()_%=:\n\t"
        "movb %%bl, %%al\n\t"
        "outb %%al, %%dx\n\t"
        "incw %%dx\n\t"
        ".rept 3\n\t"
        "lodsb\n\t"
        "shrb $2, %%al\n\t"
        "outb %%al, %%dx\n\t"
        ".endr\n\t"
        "decw %%dx\n\t"
        "incb %%bl\n\t"
        ".endr\n\t"
        "loop dac_entry_1_%="
        : "+S"(si), "+c"(cx), "+d"(dx), "+D"(di)
        :
        : "ax", "bx", "memory", "cc");
}

// Two jumps: each empties the prefetch queue, which is the classic pause between accesses.
// Two short jumps: inlined, they are shorter than a call.
[[gnu::always_inline]] inline void IoDelay() { asm volatile("jmp 1f\n1:\tjmp 1f\n1:"); }

// ---- Interrupts ----------------------------------------------------------------------

inline void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
inline FarPtr TimerTickHandler(void (*tick)()) {
    timer_tick_body = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(tick));
    return FarPtr{static_cast<uint16_t>(dos::Near(timer_tick_stub)), CodeSegment()};
}

inline void Spin() {}

// ---- Far memory ----------------------------------------------------------------------

inline uint8_t PeekB(Segment segment, uint16_t offset) {
    uint8_t value;
    asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint16_t PeekW(Segment segment, uint16_t offset) {
    uint16_t value;
    asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline void PokeB(Segment segment, uint16_t offset, uint8_t value) {
    asm volatile("mov %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset)),
                   "q"(value)
                 : "memory");
}

inline void PokeW(Segment segment, uint16_t offset, uint16_t value) {
    asm volatile("mov %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset)),
                   "r"(value)
                 : "memory");
}

// Four bytes per element, then the last one to three: a string instruction costs the same per
// element whatever its width. Both ranges stay inside their segments, so no double word
// straddles an offset wrap. Inlined: the display loop's row copy pays no call. The source is
// read through FS, so DS stays; the direction flag is clear already (the entry code and the
// tick handler clear it, and g++'s own string instructions rely on it).
[[gnu::always_inline]] inline void CopyFar(Segment to_segment, uint16_t to_offset,
                                           Segment from_segment, uint16_t from_offset,
                                           uint16_t count) {
    uint32_t si = from_offset, di = to_offset, cx = count, ax = from_segment;
    asm volatile(
        "mov %w[from], %%fs\n\t"
        "pushw %%es\n\t"
        "mov %w[to], %%es\n\t"
        "mov %%cx, %%ax\n\t"
        "shr $2, %%cx\n\t"
        "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
        "mov %%ax, %%cx\n\t"
        "and $3, %%cx\n\t"
        "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
        "popw %%es"
        : "+S"(si), "+D"(di), "+c"(cx), [from] "+a"(ax)
        : [to] "b"(static_cast<uint32_t>(to_segment))
        : "memory", "cc");
}

// AH holds the plane's bit and DX the port throughout; BX holds the line's start, and DI goes
// back to it before each unit. ES is the viewer's data segment again afterwards, as everywhere
// in the viewer.
inline uint16_t CopyPlanesFar(FarPtr to, FarPtr from, uint16_t count, uint16_t unit_length,
                              uint8_t units, uint16_t rows, uint16_t line_step, Port port,
                              uint8_t index) {
    const uint16_t dwords = count >> 2, tail = count & 3;
    const uint16_t skip = static_cast<uint16_t>(unit_length - count);
    const uint8_t end = static_cast<uint8_t>(1u << units);
    uint32_t si = from.offset, ax = from.segment, bx = to.segment, cx, dx = Number(port);
    asm volatile(
        "mov %%ax, %%fs\n\t"              // FS: the source's segment
        "mov %%bx, %%es\n\t"              // ES: video memory
        "mov %w[line], %%bx\n"            // BX: the line's start
        "1:\t"                            // a row:
        "mov $1, %%ah\n\t"                //   AH: plane 0's bit
        "jmp 3f\n"
        "2:\t"                            // a unit, for the plane in AH:
        "mov %[index], %%al\n\t"          //   select the map mask register,
        "out %%al, %%dx\n\t"
        "inc %%dx\n\t"
        "mov %%ah, %%al\n\t"              //   which enables that plane alone
        "out %%al, %%dx\n\t"
        "dec %%dx\n\t"
        "mov %%bx, %%di\n\t"              //   DI: back to the line's start
        "mov %[dwords], %%cx\n\t"         //   the unit's stored bytes, four at a time,
        "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
        "mov %[tail], %%cx\n\t"           //   then the last one to three
        "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
        "add %[skip], %%si\n\t"           //   SI: past the bytes of the unit not stored
        "shl $1, %%ah\n"                  //   the next plane
        "3:\t"
        "cmp %[end], %%ah\n\t"            // until every unit of the row is written
        "jne 2b\n\t"
        "mov %[index], %%al\n\t"          // all four planes enabled again
        "out %%al, %%dx\n\t"
        "inc %%dx\n\t"
        "mov $0x0F, %%al\n\t"
        "out %%al, %%dx\n\t"
        "dec %%dx\n\t"
        "add %[step], %%bx\n\t"           // BX: the next line's start
        "decw %[rows]\n\t"                // until every row is written
        "jnz 1b\n\t"
        "pushw %%ds\n\t"                  // ES: the viewer's data segment again
        "popw %%es"
        : "+S"(si), "+a"(ax), "+b"(bx), "=&c"(cx), "+d"(dx), [rows] "+m"(rows)
        : [line] "rm"(to.offset), [index] "m"(index), [dwords] "m"(dwords), [tail] "m"(tail),
          [skip] "m"(skip), [end] "m"(end), [step] "m"(line_step)
        : "di", "memory", "cc");
    return static_cast<uint16_t>(si);
}

inline void FillWords(Segment segment, uint16_t offset, uint16_t word, uint16_t count) {
    uint32_t di = offset, cx = count;
    asm volatile(
        "pushw %%es\n\t"
        "mov %w[segment], %%es\n\t"
        "rep stosw\n\t"
        "popw %%es"
        : "+D"(di), "+c"(cx)
        : "a"(word), [segment] "b"(static_cast<uint32_t>(segment))
        : "memory", "cc");
}

// The segment registers are loaded once for the whole unit. While bytes are still to be
// stored, a literal costs six instructions and a run nine and `rep stosb`: a run goes straight
// on to the next element and, when that is a run too, to its count. Past the last stored byte
// the elements are only counted. DX counts the bytes still to store, BX (signed) those still to
// produce once they are stored; CH stays 0, so CX holds a run's count once CL has it. A first
// byte below FIRST_RUN_HEADER is a literal, 0xC0 included, so every element produces a byte.
inline RunsDecoded DecodeRunsFar(FarPtr to, FarPtr from, uint16_t store, uint16_t length) {
    uint32_t si = from.offset, di = to.offset, dx = store;
    uint32_t bx = static_cast<uint16_t>(length - store), ax = from.segment, cx = to.segment;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "mov %%ax, %%ds\n\t"              // DS:SI: the coded unit
        "mov %%cx, %%es\n\t"              // ES:DI: where its bytes go
        "xor %%cx, %%cx\n\t"              // CH: 0 from here on
        "test %%dx, %%dx\n\t"             // no byte to store: only count
        "jz 7f\n"
        "1:\t"                            // storing: the next element
        "lodsb\n\t"                       // AL: its first byte
        "cmp %[run], %%al\n\t"            // a run header?
        "jae 3f\n"
        "2:\t"                            // a literal: AL is the byte
        "stosb\n\t"
        "dec %%dx\n\t"                    // one fewer to store
        "jnz 1b\n\t"
        "jmp 6f\n"                        // the last stored byte: go on counting
        "3:\t"                            // a run: its count, its value, its copies
        "and %[count], %%al\n\t"          // AL: the count from the header
        "mov %%al, %%cl\n\t"              // CX: the count
        "lodsb\n\t"                       // AL: the value
        "sub %%cx, %%dx\n\t"              // the whole run stored?
        "jbe 5f\n\t"
        "rep stosb\n\t"                   // the run's copies
        "lodsb\n\t"                       // the next element's first byte,
        "cmp %[run], %%al\n\t"            // straight to a run
        "jae 3b\n\t"
        "jmp 2b\n"                        // or a literal
        "5:\t"                            // the run ends past the last byte to store: drop its tail
        "add %%dx, %%cx\n\t"              // CX: the copies still to store
        "rep stosb\n\t"
        "add %%dx, %%bx\n"                // BX: less the dropped copies (DX is 0 or below)
        "6:\t"
        "test %%bx, %%bx\n\t"             // nothing left to produce: done
        "jle 9f\n"
        "7:\t"                            // no more to store: count elements to the unit's end
        "lodsb\n\t"                       // AL: the element's first byte
        "cmp %[run], %%al\n\t"            // a run header?
        "jae 8f\n\t"
        "dec %%bx\n\t"                    // a literal: one byte produced
        "jg 7b\n\t"
        "jmp 9f\n"
        "8:\t"                            // a run:
        "and %[count], %%al\n\t"          // CX: its count
        "mov %%al, %%cl\n\t"
        "inc %%si\n\t"                    // SI: past the run's value
        "sub %%cx, %%bx\n\t"              // BX: its copies produced
        "jg 7b\n"
        "9:\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx), "+d"(dx), "+a"(ax), "+b"(bx)
        : [run] "i"(picture::FIRST_RUN_HEADER), [count] "i"(picture::RUN_COUNT_MASK)
        : "memory", "cc");
    return RunsDecoded{static_cast<uint16_t>(si - from.offset), static_cast<uint16_t>(length - bx)};
}

// ---- The load image ------------------------------------------------------------------

inline Segment CodeSegment() {
    uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

inline uint8_t* HeaderArea() { return picture_header_area; }
inline const uint8_t* PicturePalette() { return picture_palette; }
inline uint16_t ViewerEnd() { return static_cast<uint16_t>(dos::Near(viewer_end)); }

}  // namespace pc
