// The platform self-test's body: every platform call, each with the facts it gave back.
//
// The facts are chosen to be the same on every PC that behaves as the interface says: register
// values that the VGA's rules fix, values read back after writing them, the program's own
// picture and command tail. Addresses that differ between BIOSes (vectors, the window function,
// the mode list) are compared, never printed. So the DOS build in DOSBox and the host build on
// the simulated PC must print the same text, and a difference is a fault in one of them.
//
// Freestanding code: the same rules as the viewer's (no library, little stack).
#include "self_test.hpp"

#include "platform/pc.hpp"

namespace self_test {

namespace {

using pc::FarPtr;
using pc::Port;
using pc::PortAt;
using pc::Segment;

// VGA ports and register indexes.
constexpr Port ATTRIBUTE_INDEX = PortAt(0x3C0);  // index, then data, by the flip-flop
constexpr Port ATTRIBUTE_DATA_READ = PortAt(0x3C1);
constexpr Port SEQUENCER_INDEX = PortAt(0x3C4);
constexpr Port SEQUENCER_DATA = PortAt(0x3C5);
constexpr Port DAC_READ_INDEX = PortAt(0x3C7);
constexpr Port DAC_WRITE_INDEX = PortAt(0x3C8);
constexpr Port DAC_DATA = PortAt(0x3C9);
constexpr Port MISC_OUTPUT_READ = PortAt(0x3CC);
constexpr Port GRAPHICS_INDEX = PortAt(0x3CE);
constexpr Port GRAPHICS_DATA = PortAt(0x3CF);
constexpr Port INPUT_STATUS = PortAt(0x3DA);  // reading it resets the attribute flip-flop
constexpr uint8_t SEQ_MAP_MASK = 0x02;
constexpr uint8_t GC_BIT_MASK = 0x08;
constexpr uint8_t AC_PALETTE_ADDRESS_SOURCE = 0x20;  // the display owns the palette again

// Values written and read back: each differs from what the mode set leaves there.
constexpr uint8_t PALETTE_REGISTER = 0x01;
constexpr uint8_t PALETTE_VALUE = 0x2A;
constexpr uint8_t BIT_MASK_VALUE = 0x0F;
constexpr uint8_t BIT_MASK_ALL = 0xFF;
constexpr uint8_t BANK_MARK = 0xB0;  // the byte at offset 0 of bank n is BANK_MARK + n
constexpr uint16_t BANKS = 3;

// The BIOS data area's tick count, and the interrupt vector table.
constexpr Segment BIOS_DATA = 0x0040;
constexpr uint16_t BIOS_TICK_COUNT = 0x006C;
constexpr Segment VECTOR_TABLE = 0x0000;
constexpr uint8_t USER_TIMER_VECTOR = 0x1C;
constexpr uint16_t VECTOR_BYTES = 4;  // offset, then segment
constexpr uint16_t PARAGRAPH = 16;

// Load image and program segment prefix.
constexpr uint16_t HEADER_WIDTH = 0x0B - 3;  // image offsets, from the header area at 3
constexpr uint16_t HEADER_HEIGHT = 0x0D - 3;
constexpr uint16_t HEADER_BITS = 0x11 - 3;
constexpr uint16_t STACK_GAP = 512;
constexpr uint16_t PSP_PARAGRAPHS = 0x10;
constexpr uint16_t PSP_TAIL_LENGTH = 0x80;
constexpr uint16_t PSP_TAIL = 0x81;

// Video BIOS and VBE.
constexpr uint8_t MODE_TEXT = 0x03;
constexpr uint8_t MODE_256_COLOURS = 0x13;
constexpr uint16_t VBE_MODE_640X480 = 0x101;
constexpr uint16_t VBE_SUCCESS = 0x004F;
constexpr uint16_t STATE_MODE = 0x04;
constexpr uint16_t STATE_COLUMNS = 0x05;
constexpr uint16_t STATE_CRTC_PORT = 0x1E;
constexpr uint16_t STATE_ROWS = 0x22;
constexpr uint16_t INFO_MODE_LIST = 0x0E;
constexpr uint16_t MODE_LIST_END = 0xFFFF;
constexpr uint16_t MODE_LIST_LIMIT = 256;  // modes looked at before giving up
constexpr uint16_t MODE_GRANULARITY = 0x04;
constexpr uint16_t MODE_WINDOW_SIZE = 0x06;
constexpr uint16_t MODE_WINDOW_A_SEGMENT = 0x08;
constexpr uint16_t MODE_WINDOW_FUNCTION = 0x0C;
constexpr uint16_t MODE_BYTES_PER_LINE = 0x10;
constexpr uint16_t MODE_Y_RESOLUTION = 0x14;
constexpr uint8_t WINDOW_A = 0;
constexpr uint16_t BANK_KB = 64;
constexpr Segment VIDEO = 0xA000;

// A key must come within this many ticks (about 10 s), and the tick count must move within
// this many passes of a busy-wait loop.
constexpr uint32_t KEY_WAIT_TICKS = 182;
constexpr uint32_t TICK_WAIT_PASSES = 1000000;
// Ticks that the timer-tick handler is left on its vector for.
constexpr uint16_t HANDLER_TICKS = 5;

// Buffers for the BIOS: in the load image on DOS, where the 512-byte stack has no room.
uint8_t state_buffer[64];
uint8_t vbe_buffer[256];

// One line of text, built in place and written through DOS.
class Line {
public:
    explicit Line(const char* text) { Text(text); }
    Line& Text(const char* text) {
        while (*text && length_ < CAPACITY) text_[length_++] = *text++;
        return *this;
    }
    Line& Hex(uint32_t value, int digits) {
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            Char("0123456789ABCDEF"[(value >> shift) & 0xF]);
        return *this;
    }
    Line& Byte(uint8_t value) { return Hex(value, 2); }
    Line& Word(uint16_t value) { return Hex(value, 4); }
    Line& YesNo(bool value) { return Text(value ? "yes" : "no"); }
    Line& Char(char c) {
        if (length_ < CAPACITY) text_[length_++] = c;
        return *this;
    }
    ~Line() {
        text_[length_++] = '\r';
        text_[length_++] = '\n';
        text_[length_] = '$';
        pc::DosWriteText(text_);
    }

private:
    static constexpr uint8_t CAPACITY = 76;
    char text_[CAPACITY + 3];
    uint8_t length_ = 0;
};

uint16_t Word(const uint8_t* bytes, uint16_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint8_t ReadIndexed(Port index_port, Port data_port, uint8_t index) {
    pc::OutB(index_port, index);
    pc::IoDelay();
    return pc::InB(data_port);
}

// Where the picture's rows begin: after the viewer, rounded up to a paragraph, and its stack.
uint16_t RowsOffset() {
    return static_cast<uint16_t>(((pc::ViewerEnd() + PARAGRAPH - 1) & ~(PARAGRAPH - 1u)) +
                                 STACK_GAP);
}

bool Same(FarPtr a, FarPtr b) { return a.offset == b.offset && a.segment == b.segment; }

// The same handler through another segment and offset, so that reading it back shows that
// both words were written, while a tick that comes in between still finds the handler.
FarPtr Alias(FarPtr handler) {
    if (handler.offset >= PARAGRAPH)
        return {static_cast<uint16_t>(handler.offset - PARAGRAPH),
                static_cast<Segment>(handler.segment + 1)};
    return {static_cast<uint16_t>(handler.offset + PARAGRAPH),
            static_cast<Segment>(handler.segment - 1)};
}

void LoadImage() {
    const uint8_t* header = pc::HeaderArea();
    Line("header: width ")
        .Word(Word(header, HEADER_WIDTH))
        .Text(", height ")
        .Word(Word(header, HEADER_HEIGHT))
        .Text(", bits ")
        .Word(Word(header, HEADER_BITS));
    const uint8_t* palette = pc::PicturePalette();
    Line("palette entry 1: ")
        .Byte(palette[3])
        .Char(' ')
        .Byte(palette[4])
        .Char(' ')
        .Byte(palette[5]);
    const uint16_t rows = RowsOffset();
    Line("rows after the viewer's end and the stack gap, at ")
        .Word(rows)
        .Text(": first byte ")
        .Byte(pc::PeekB(pc::CodeSegment(), rows));
    const Segment psp = pc::DosGetPsp();
    Line("code segment is the PSP's + 10h: ").YesNo(pc::CodeSegment() == psp + PSP_PARAGRAPHS);
    const uint8_t length = pc::PeekB(psp, PSP_TAIL_LENGTH);
    Line tail("command tail: ");
    tail.Byte(length).Text(" bytes \"");
    for (uint16_t i = 0; i < length; ++i)
        tail.Char(static_cast<char>(pc::PeekB(psp, PSP_TAIL + i)));
    tail.Text("\", then CR: ").YesNo(pc::PeekB(psp, PSP_TAIL + length) == '\r');
}

void TextModeBios() {
    Line("mode at start: ").Byte(pc::BiosGetMode());
    pc::DisableInterrupts();
    const uint32_t ticks = pc::BiosTicks();
    const uint32_t stored = static_cast<uint32_t>(pc::PeekW(BIOS_DATA, BIOS_TICK_COUNT + 2)) << 16 |
                            pc::PeekW(BIOS_DATA, BIOS_TICK_COUNT);
    pc::EnableInterrupts();
    Line("ticks equal the count at 0040:006C: ").YesNo(ticks == stored);
    uint32_t passes = 0;
    while (pc::BiosTicks() == ticks && passes < TICK_WAIT_PASSES) {
        pc::Spin();
        ++passes;
    }
    Line("ticks move on: ").YesNo(passes < TICK_WAIT_PASSES);
    Line("EGA information, BL: ").Byte(pc::BiosEgaInformation());
    const uint8_t supported = pc::BiosStateInfo(state_buffer);
    Line("state information: ")
        .Byte(supported)
        .Text(", mode ")
        .Byte(state_buffer[STATE_MODE])
        .Text(", columns ")
        .Word(Word(state_buffer, STATE_COLUMNS))
        .Text(", rows ")
        .Byte(state_buffer[STATE_ROWS])
        .Text(", CRTC ")
        .Word(Word(state_buffer, STATE_CRTC_PORT));
    Line("misc output: ").Byte(pc::InB(MISC_OUTPUT_READ));
    Line("sequencer map mask: ").Byte(ReadIndexed(SEQUENCER_INDEX, SEQUENCER_DATA, SEQ_MAP_MASK));

    pc::BiosSetPaletteRegister(PALETTE_REGISTER, PALETTE_VALUE);
    pc::InB(INPUT_STATUS);
    pc::OutB(ATTRIBUTE_INDEX, PALETTE_REGISTER);
    const uint8_t palette_register = pc::InB(ATTRIBUTE_DATA_READ);
    pc::InB(INPUT_STATUS);
    pc::OutB(ATTRIBUTE_INDEX, AC_PALETTE_ADDRESS_SOURCE);
    Line("palette register 01h set to 2A, reads ").Byte(palette_register);

    pc::OutW(GRAPHICS_INDEX, static_cast<uint16_t>(BIT_MASK_VALUE << 8 | GC_BIT_MASK));
    const uint8_t bit_mask = ReadIndexed(GRAPHICS_INDEX, GRAPHICS_DATA, GC_BIT_MASK);
    pc::OutW(GRAPHICS_INDEX, static_cast<uint16_t>(BIT_MASK_ALL << 8 | GC_BIT_MASK));
    Line("bit mask written as one word 0F08h to 3CEh, reads ").Byte(bit_mask);
}

// Colours below BIOS_COLOURS through the BIOS, the others through the DAC's ports: each read
// back through the DAC's read index.
constexpr uint8_t BIOS_COLOURS = 4;

void LoadColours() {
    const uint8_t* palette = pc::PicturePalette();
    for (uint8_t i = 0; i < COLOURS; ++i) {
        const uint8_t* rgb = palette + 3 * i;
        if (i < BIOS_COLOURS) {
            pc::BiosSetDacRegister(i, rgb[0] >> 2, rgb[1] >> 2, rgb[2] >> 2);
        } else {
            pc::OutB(DAC_WRITE_INDEX, i);
            for (int c = 0; c < 3; ++c) pc::OutB(DAC_DATA, rgb[c] >> 2);
        }
    }
    for (uint8_t i = 0; i < COLOURS; ++i) {
        pc::OutB(DAC_READ_INDEX, i);
        Line colour("DAC ");
        colour.Byte(i).Text(i < BIOS_COLOURS ? " (BIOS):" : " (ports):");
        for (int c = 0; c < 3; ++c) colour.Char(' ').Byte(pc::InB(DAC_DATA));
    }
}

void DrawScreen() {
    pc::BiosSetMode(MODE_256_COLOURS);
    Line("mode after setting 13h: ").Byte(pc::BiosGetMode());
    pc::OutB(SEQUENCER_INDEX, SEQ_MAP_MASK);
    Line("InW 3C4h after index 02h: ").Word(pc::InW(SEQUENCER_INDEX));
    LoadColours();

    const uint16_t rows = RowsOffset();
    pc::CopyFar(VIDEO, 0, pc::CodeSegment(), rows, PICTURE_WIDTH * PICTURE_HEIGHT);
    const uint16_t last = PICTURE_WIDTH * PICTURE_HEIGHT - 1;
    Line("CopyFar of the rows, last byte: ")
        .Byte(pc::PeekB(VIDEO, last))
        .Text(", in the image: ")
        .Byte(pc::PeekB(pc::CodeSegment(), static_cast<uint16_t>(rows + last)));

    const uint16_t fill = FILL_LINE * SCREEN_WIDTH;
    const uint16_t words = FILL_LINES * SCREEN_WIDTH / 2;
    pc::FillWords(VIDEO, fill, FILL_WORD, words);
    Line("FillWords: first ")
        .Word(pc::PeekW(VIDEO, fill))
        .Text(", last ")
        .Word(pc::PeekW(VIDEO, static_cast<uint16_t>(fill + 2 * words - 2)))
        .Text(", next ")
        .Word(pc::PeekW(VIDEO, static_cast<uint16_t>(fill + 2 * words)));

    const uint16_t poke = POKE_LINE * SCREEN_WIDTH;
    pc::PokeB(VIDEO, poke + POKE_BYTE_X, POKE_BYTE);
    pc::PokeW(VIDEO, poke + POKE_WORD_X, POKE_WORD);
    Line("PokeB ")
        .Byte(pc::PeekB(VIDEO, poke + POKE_BYTE_X))
        .Text(", PokeW ")
        .Word(pc::PeekW(VIDEO, poke + POKE_WORD_X))
        .Text(", its low byte first: ")
        .Byte(pc::PeekB(VIDEO, poke + POKE_WORD_X));
}

// Run-length coded units decoded in video memory past the screen's last pixel, where nothing
// shows: the source at OFF_SCREEN_SOURCE, the bytes stored at OFF_SCREEN, which holds
// UNSTORED before each case, so that the byte after the last one stored shows as UNSTORED.
constexpr uint16_t OFF_SCREEN = 0xFA00;
constexpr uint16_t OFF_SCREEN_SOURCE = 0xFB00;
constexpr uint16_t UNSTORED = 0xEEEE;

struct RunsCase {
    uint8_t source[6];
    uint16_t store, length;
};
constexpr RunsCase RUNS_CASES[] = {
    {{0x05, 0xC3, 0x7F, 0x10}, 4, 4},              // a literal, a run, then the next unit
    {{0x01, 0xC5, 0x07, 0x09}, 4, 4},              // a run past the unit's end
    {{0x01, 0xC5, 0x02, 0x03, 0x04, 0x99}, 3, 8},  // cut inside a run, read on to the end
    {{0x11, 0x22, 0x33, 0xC2, 0x44, 0x55}, 2, 6},  // cut inside literals
    {{0xC0, 0x55, 0x01, 0x02}, 3, 3},              // C0, which would be a run of none: a literal
    {{0x0A, 0x0B}, 0, 0},                          // nothing to make: one element still read
};

void DecodeRuns() {
    for (const RunsCase& c : RUNS_CASES) {
        for (uint16_t i = 0; i < sizeof c.source; ++i)
            pc::PokeB(VIDEO, static_cast<uint16_t>(OFF_SCREEN_SOURCE + i), c.source[i]);
        pc::FillWords(VIDEO, OFF_SCREEN, UNSTORED, 8);
        const pc::RunsDecoded r = pc::DecodeRunsFar(
            FarPtr{OFF_SCREEN, VIDEO}, FarPtr{OFF_SCREEN_SOURCE, VIDEO}, c.store, c.length);
        Line line("DecodeRunsFar: read ");
        line.Word(r.consumed).Text(", produced ").Word(r.produced).Text(", stored");
        for (uint16_t i = 0; i <= c.store; ++i)
            line.Char(' ').Byte(pc::PeekB(VIDEO, static_cast<uint16_t>(OFF_SCREEN + i)));
    }
}

// Two rows of four units of the program's rows, copied to lines PLANES_LINE_STEP apart in free
// memory 64 KB above the program's start under the map masks of planes 0 to 3: the last unit
// of each row stays on its line. The map mask is set to planes 0 and 1 before, so that all
// planes again after show the write that ends each row.
constexpr Segment PLANES_TO_ABOVE_CODE = 0x1000;
constexpr uint16_t PLANES_UNIT = 3;
constexpr uint16_t PLANES_STORE = 2;
constexpr uint8_t PLANES = 4;
constexpr uint16_t PLANES_ROWS = 2;
constexpr uint16_t PLANES_LINE_STEP = 4;
constexpr uint8_t PLANES_0_AND_1 = 0x03;

void CopyPlanes() {
    const Segment to = static_cast<Segment>(pc::CodeSegment() + PLANES_TO_ABOVE_CODE);
    pc::FillWords(to, 0, UNSTORED, 4);
    pc::OutB(SEQUENCER_INDEX, SEQ_MAP_MASK);
    pc::OutB(SEQUENCER_DATA, PLANES_0_AND_1);
    const uint16_t rows = RowsOffset();
    const uint16_t end =
        pc::CopyPlanesFar(FarPtr{0, to}, FarPtr{rows, pc::CodeSegment()}, PLANES_STORE, PLANES_UNIT,
                          PLANES, PLANES_ROWS, PLANES_LINE_STEP, SEQUENCER_INDEX, SEQ_MAP_MASK);
    Line line("CopyPlanesFar: read ");
    line.Word(static_cast<uint16_t>(end - rows)).Text(", stored");
    for (uint16_t i = 0; i < PLANES_ROWS * PLANES_LINE_STEP; ++i)
        line.Char(' ').Byte(pc::PeekB(to, i));
    pc::OutB(SEQUENCER_INDEX, SEQ_MAP_MASK);
    line.Text(", map mask ").Byte(pc::InB(SEQUENCER_DATA));
}

// Waits for the key that the one who runs the test presses once the screen is drawn.
uint16_t Keyboard() {
    Line("key waiting before the screen was shown: ").YesNo(pc::BiosPeekKey() != pc::NO_KEY);
    const uint32_t start = pc::BiosTicks();
    int32_t key;
    while ((key = pc::BiosPeekKey()) == pc::NO_KEY && pc::BiosTicks() - start < KEY_WAIT_TICKS)
        pc::Spin();
    if (key == pc::NO_KEY) {
        Line("no key came");
        return 0;
    }
    Line("key waiting: ").Word(static_cast<uint16_t>(key));
    Line("still waiting: ").Word(static_cast<uint16_t>(pc::BiosPeekKey()));
    const uint16_t read = pc::BiosReadKey();
    Line("key read: ").Word(read);
    Line("key waiting after the read: ").YesNo(pc::BiosPeekKey() != pc::NO_KEY);
    return read;
}

void Vectors() {
    const FarPtr original = pc::DosGetVector(USER_TIMER_VECTOR);
    const FarPtr alias = Alias(original);
    pc::DisableInterrupts();
    pc::DosSetVector(USER_TIMER_VECTOR, alias);
    const FarPtr read = pc::DosGetVector(USER_TIMER_VECTOR);
    const uint16_t entry = USER_TIMER_VECTOR * VECTOR_BYTES;
    const bool in_table = pc::PeekW(VECTOR_TABLE, entry) == alias.offset &&
                          pc::PeekW(VECTOR_TABLE, entry + 2) == alias.segment;
    pc::DosSetVector(USER_TIMER_VECTOR, original);
    const FarPtr restored = pc::DosGetVector(USER_TIMER_VECTOR);
    pc::EnableInterrupts();
    Line("vector 1Ch set to another address of its handler, read back: ")
        .Text(Same(read, alias) ? "equal" : "different");
    Line("vector table entry holds it: ").YesNo(in_table);
    Line("vector 1Ch restored, read back: ").Text(Same(restored, original) ? "equal" : "different");
}

// The timer-tick handler's body: it counts, through a call with an argument, so that it reaches
// its stack through ESP and EBP as larger bodies do.
uint16_t ticks_counted;
[[gnu::noipa]] void CountTicks(uint16_t n) {
    ticks_counted = static_cast<uint16_t>(ticks_counted + n);
}
void CountTick() { CountTicks(1); }

#ifdef VIEWER_DOS
// A stack for SpinAsOtherCode, reached through a segment of its own.
alignas(16) uint8_t other_stack[256];
uint32_t saved_esp;
uint16_t saved_ss;
#endif

// Spins until the BIOS tick count has moved on by `ticks`, as code other than the program's
// might be running when a tick comes: with DS and ES another segment than the program's, on a
// stack of a third, with the high half of ESP set, and with a value in every register that the
// handler must keep. True when they all
// came through. On the host, where the handler interrupts no registers, only the spin is left.
bool SpinAsOtherCode(uint16_t ticks) {
#ifdef VIEWER_DOS
    uint32_t target = ticks;
    uint32_t stack_segment =
        pc::CodeSegment() + static_cast<uint16_t>(pc::dos::Near(other_stack) >> 4);
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%gs\n\t"
        "movl %%esp, %[esp_save]\n\t"
        "mov %%ss, %[ss_save]\n\t"
        "mov $0x40, %%ax\n\t"
        "mov %%ax, %%fs\n\t"
        "addw %%fs:0x6C, %%bx\n\t"
        "orl $0x77770000, %%ebx\n\t"
        "mov $0x7777, %%ax\n\t"
        "mov %%ax, %%gs\n\t"
        "mov $0x6666, %%ax\n\t"
        "mov %%ax, %%ds\n\t"
        "mov %%ax, %%es\n\t"
        "cli\n\t"
        "mov %%cx, %%ss\n\t"
        "movl $0x5A5A0100, %%esp\n\t"
        "sti\n\t"
        "movl $0x11111111, %%eax\n\t"
        "movl $0x22222222, %%ecx\n\t"
        "movl $0x33333333, %%edx\n\t"
        "movl $0x44444444, %%esi\n\t"
        "movl $0x55555555, %%edi\n\t"
        "movl $0x66666666, %%ebp\n"
        "1:\tcmpw %%fs:0x6C, %%bx\n\t"
        "jne 1b\n\t"
        "cli\n\t"
        "cmpl $0x5A5A0100, %%esp\n\t"
        "jne 2f\n\t"
        "cmpl $0x11111111, %%eax\n\t"
        "jne 2f\n\t"
        "cmpl $0x22222222, %%ecx\n\t"
        "jne 2f\n\t"
        "cmpl $0x33333333, %%edx\n\t"
        "jne 2f\n\t"
        "cmpl $0x44444444, %%esi\n\t"
        "jne 2f\n\t"
        "cmpl $0x55555555, %%edi\n\t"
        "jne 2f\n\t"
        "cmpl $0x66666666, %%ebp\n\t"
        "jne 2f\n\t"
        "shrl $16, %%ebx\n\t"
        "cmp $0x7777, %%bx\n\t"
        "jne 2f\n\t"
        "mov %%gs, %%ax\n\t"
        "cmp $0x7777, %%ax\n\t"
        "jne 2f\n\t"
        "mov %%ds, %%ax\n\t"
        "cmp $0x6666, %%ax\n\t"
        "jne 2f\n\t"
        "mov %%es, %%ax\n\t"
        "cmp $0x6666, %%ax\n\t"
        "jne 2f\n\t"
        "movl $1, %%ebx\n\t"
        "jmp 3f\n"
        "2:\txorl %%ebx, %%ebx\n"
        "3:\tpush %%cs\n\t"  /* the viewer is one segment: DS and ES are its CS */
        "pop %%ds\n\t"
        "push %%cs\n\t"
        "pop %%es\n\t"
        "mov %[ss_save], %%ss\n\t"
        "movl %[esp_save], %%esp\n\t"
        "sti\n\t"
        "popl %%gs\n\t"
        "popl %%ebp"
        : "+b"(target), "+c"(stack_segment), [esp_save] "=m"(saved_esp), [ss_save] "=m"(saved_ss)
        :
        : "eax", "edx", "esi", "edi", "memory", "cc");
    return target == 1;
#else
    const uint16_t target = static_cast<uint16_t>(pc::PeekW(BIOS_DATA, BIOS_TICK_COUNT) + ticks);
    while (pc::PeekW(BIOS_DATA, BIOS_TICK_COUNT) != target) pc::Spin();
    return true;
#endif
}

// The platform's timer-tick handler on vector 1Ch for a few ticks, found by them while other
// code runs.
void TimerTicks() {
    ticks_counted = 0;  // the host build runs this more than once in one process
    pc::DisableInterrupts();
    const FarPtr original = pc::DosGetVector(USER_TIMER_VECTOR);
    pc::EnableInterrupts();
    const FarPtr handler = pc::TimerTickHandler(CountTick);
    pc::DisableInterrupts();
    pc::DosSetVector(USER_TIMER_VECTOR, handler);
    pc::EnableInterrupts();
    const bool kept = SpinAsOtherCode(HANDLER_TICKS);
    pc::DisableInterrupts();
    pc::DosSetVector(USER_TIMER_VECTOR, original);
    pc::EnableInterrupts();
    // One more when a tick came between putting the handler in place and starting to count.
    const bool every_tick = ticks_counted == HANDLER_TICKS || ticks_counted == HANDLER_TICKS + 1;
    Line("timer-tick handler ran on each tick: ").YesNo(every_tick);
    Line("the interrupted code's registers and stack kept: ").YesNo(kept);
}

bool ListsMode(FarPtr list, uint16_t wanted) {
    for (uint16_t i = 0; i < MODE_LIST_LIMIT; ++i) {
        const uint16_t mode = pc::PeekW(list.segment, static_cast<uint16_t>(list.offset + 2 * i));
        if (mode == MODE_LIST_END) return false;
        if (mode == wanted) return true;
    }
    return false;
}

// Three banks written and read back, each through the other of 4F05h and the window function.
void Vesa() {
    uint16_t status = pc::VbeControllerInfo(vbe_buffer);
    const FarPtr list{Word(vbe_buffer, INFO_MODE_LIST), Word(vbe_buffer, INFO_MODE_LIST + 2)};
    Line("VBE controller information: ")
        .Word(status)
        .Text(", ")
        .Char(static_cast<char>(vbe_buffer[0]))
        .Char(static_cast<char>(vbe_buffer[1]))
        .Char(static_cast<char>(vbe_buffer[2]))
        .Char(static_cast<char>(vbe_buffer[3]))
        .Text(", lists 101h: ")
        .YesNo(ListsMode(list, VBE_MODE_640X480));

    status = pc::VbeModeInfo(VBE_MODE_640X480, vbe_buffer);
    const uint16_t granularity = Word(vbe_buffer, MODE_GRANULARITY);
    const FarPtr function{Word(vbe_buffer, MODE_WINDOW_FUNCTION),
                          Word(vbe_buffer, MODE_WINDOW_FUNCTION + 2)};
    Line("VBE mode 101h: ")
        .Word(status)
        .Text(", granularity ")
        .Word(granularity)
        .Text(", size ")
        .Word(Word(vbe_buffer, MODE_WINDOW_SIZE))
        .Text(", window A ")
        .Word(Word(vbe_buffer, MODE_WINDOW_A_SEGMENT));
    Line("VBE mode 101h: bytes per line ")
        .Word(Word(vbe_buffer, MODE_BYTES_PER_LINE))
        .Text(", lines ")
        .Word(Word(vbe_buffer, MODE_Y_RESOLUTION));
    Line("window function: ").YesNo(function.segment != 0);
    if (function.segment == 0 || granularity == 0 || granularity > BANK_KB) return;

    Line("VBE set mode 101h: ").Word(pc::VbeSetMode(VBE_MODE_640X480));
    const uint16_t step = static_cast<uint16_t>(BANK_KB / granularity);
    uint16_t window_status = VBE_SUCCESS;
    for (uint16_t bank = 0; bank < BANKS; ++bank) {
        const uint16_t position = static_cast<uint16_t>(bank * step);
        if (bank % 2) {
            pc::VbeCallWindowFunction(function, WINDOW_A, position);
        } else {
            window_status &= pc::VbeSetWindow(WINDOW_A, position);
        }
        pc::PokeB(VIDEO, 0, static_cast<uint8_t>(BANK_MARK + bank));
    }
    Line banks("banks 0 to 2 read back: ");
    for (uint16_t bank = 0; bank < BANKS; ++bank) {
        const uint16_t position = static_cast<uint16_t>(bank * step);
        if (bank % 2) {
            window_status &= pc::VbeSetWindow(WINDOW_A, position);
        } else {
            pc::VbeCallWindowFunction(function, WINDOW_A, position);
        }
        banks.Byte(pc::PeekB(VIDEO, 0)).Char(' ');
    }
    banks.Text("(4F05h: ").Word(window_status).Char(')');
}

}  // namespace

extern "C" void PlatformSelfTestMain() {
    Line("platform self-test");
    LoadImage();
    TextModeBios();
    DrawScreen();
    DecodeRuns();
    CopyPlanes();
    const uint16_t key = Keyboard();
    Vectors();
    TimerTicks();
    Vesa();
    pc::BiosSetMode(MODE_TEXT);
    Line("mode after setting 03h: ").Byte(pc::BiosGetMode());
    pc::DosExit(static_cast<uint8_t>(key));
}

}  // namespace self_test
