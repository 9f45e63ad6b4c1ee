// The graphics controller's data path and the memory windows: write modes 0-3 with set/reset,
// rotation, logical functions and bit mask against the latches; read modes; memory map
// select; odd/even and chain-4 addressing. Expected plane bytes follow the hardware's rules.
#include <gtest/gtest.h>

#include <array>

#include "pcsim_vga_support.hpp"

namespace {

using pcsim::DisplayKind;
using vga_testing::Card;

// Each test builds a fresh Card of some display kind and most set a BIOS mode, then program
// registers through ports or the BIOS and compare what memory, registers or returned values hold.
// Processor accesses go through Poke and Peek, while Memory() seeds and inspects the planes
// directly, so a wrong write is not hidden by a matching wrong read. Write mode cases share
// WriteThroughController, whose order matters: seed the planes, read to load the latches, program
// the registers, write once.
constexpr uint16_t SEQUENCER = 0x3C4;
constexpr uint16_t GRAPHICS = 0x3CE;
constexpr uint8_t MAP_MASK = 0x02;
// The indexes from here to BIT_MASK belong to the GRAPHICS port. COLOUR_COMPARE and the
// sequencer's MAP_MASK are both 0x02, so the port decides which register is meant.
constexpr uint8_t SET_RESET = 0x00;
constexpr uint8_t ENABLE_SET_RESET = 0x01;
constexpr uint8_t COLOUR_COMPARE = 0x02;
// Bits 2-0 are the rotate count and bits 4-3 the function: 0x04 rotates by 4, while 0x08, 0x10 and
// 0x18 choose AND, OR and XOR.
constexpr uint8_t DATA_ROTATE = 0x03;
constexpr uint8_t READ_MAP_SELECT = 0x04;
constexpr uint8_t GC_MODE = 0x05;
constexpr uint8_t GC_MISCELLANEOUS = 0x06;
// A set bit makes its plane count in the comparison, the reverse of what the name suggests.
constexpr uint8_t COLOUR_DONT_CARE = 0x07;
constexpr uint8_t BIT_MASK = 0x08;

using Planes = std::array<uint8_t, 4>;

// Source and target are separate offsets, so a result containing latched bits can only have got
// them from the latches, not from what the target held.
constexpr uint32_t LATCH_SOURCE = 0xA0000 + 100;  // plane offset 100
constexpr uint32_t TARGET = 0xA0000 + 200;        // plane offset 200
// The four values differ, so a mix-up between planes changes the result.
constexpr Planes LATCHED = {0xF0, 0xCC, 0xAA, 0x0F};

Planes PlanesAt(Card& card, uint32_t offset) {
    Planes p{};
    for (int i = 0; i < 4; ++i) p[i] = card.Vga().Memory().Plane(i, offset);
    return p;
}

struct Register {
    uint8_t index;
    uint8_t value;
};

// Registers not listed in a case keep what the mode set left, so a case names just its departures
// from plain mode 0.
struct WriteCase {
    const char* what;
    std::vector<Register> graphics;  // programmed after the latches were loaded
    uint8_t map_mask;
    uint8_t data;
    Planes expected;
};

// Mode 12h, the latches loaded from LATCHED by a read, then one processor write.
Planes WriteThroughController(Card& card, const WriteCase& c) {
    for (int plane = 0; plane < 4; ++plane)
        card.Vga().Memory().SetPlane(plane, 100, LATCHED[plane]);
    // The value is dropped; the read is made because it loads all four latches. Without it the
    // logical function, bit mask and mode 1 cases would have nothing known to combine with.
    card.Peek(LATCH_SOURCE);
    for (const Register& r : c.graphics) card.OutIndexed(GRAPHICS, r.index, r.value);
    // Planes left out of the mask keep the zero the mode set put there, which is why mask 0x05
    // expects 0x00 in planes 1 and 3.
    card.OutIndexed(SEQUENCER, MAP_MASK, c.map_mask);
    card.Poke(TARGET, c.data);
    return PlanesAt(card, 200);
}

TEST(GraphicsController, WriteModes) {
    // With bit mask 0x0F, plane 0 takes its low half from the data 0x3C and its high half from the
    // latch 0xF0, giving 0xFC. In the mode 3 case the effective mask is 0x3C & 0xF0 = 0x30 and
    // set/reset 0x06 sets planes 1 and 2: plane 0 becomes 0xF0 & ~0x30 = 0xC0, and plane 1 becomes
    // 0xCC | 0x30 = 0xFC.
    const WriteCase cases[] = {
        {"mode 0: the byte to the enabled planes", {}, 0x05, 0x3C, {0x3C, 0x00, 0x3C, 0x00}},
        {"mode 0: set/reset replaces the data where enabled",
         {{SET_RESET, 0x0A}, {ENABLE_SET_RESET, 0x0F}},
         0x0F,
         0x3C,
         {0x00, 0xFF, 0x00, 0xFF}},
        {"mode 0: set/reset only on planes 0 and 1",
         {{SET_RESET, 0x01}, {ENABLE_SET_RESET, 0x03}},
         0x0F,
         0x3C,
         {0xFF, 0x00, 0x3C, 0x3C}},
        {"mode 0: rotate right by 4", {{DATA_ROTATE, 0x04}}, 0x0F, 0x3A, {0xA3, 0xA3, 0xA3, 0xA3}},
        {"mode 0: AND with the latches",
         {{DATA_ROTATE, 0x08}},
         0x0F,
         0x3C,
         {0x30, 0x0C, 0x28, 0x0C}},
        {"mode 0: OR with the latches",
         {{DATA_ROTATE, 0x10}},
         0x0F,
         0x3C,
         {0xFC, 0xFC, 0xBE, 0x3F}},
        {"mode 0: XOR with the latches",
         {{DATA_ROTATE, 0x18}},
         0x0F,
         0x3C,
         {0xCC, 0xF0, 0x96, 0x33}},
        {"mode 0: bit mask keeps the latched bits",
         {{BIT_MASK, 0x0F}},
         0x0F,
         0x3C,
         {0xFC, 0xCC, 0xAC, 0x0C}},
        {"mode 1: the latches are copied", {{GC_MODE, 0x01}}, 0x0F, 0x00, LATCHED},
        {"mode 2: data bit p fills plane p",
         {{GC_MODE, 0x02}},
         0x0F,
         0x05,
         {0xFF, 0x00, 0xFF, 0x00}},
        {"mode 2: under the bit mask",
         {{GC_MODE, 0x02}, {BIT_MASK, 0x81}},
         0x0F,
         0x05,
         {0xF1, 0x4C, 0xAB, 0x0E}},
        {"mode 3: rotated data ANDs the bit mask, set/reset gives the colour",
         {{GC_MODE, 0x03}, {SET_RESET, 0x06}, {BIT_MASK, 0xF0}},
         0x0F,
         0x3C,
         {0xC0, 0xFC, 0xBA, 0x0F}},
    };
    for (const WriteCase& c : cases) {
        // A new card per case keeps registers and latches from leaking into the next one.
        Card card(DisplayKind::VGA);
        card.SetMode(0x12);
        EXPECT_EQ(WriteThroughController(card, c), c.expected) << c.what;
    }
}

TEST(GraphicsController, EgaHasNoWriteModeThree) {
    Card card(DisplayKind::EGA);
    card.SetMode(0x10);
    // On a VGA these settings would fill every plane with 0xFF, so zeros show that the EGA did not
    // carry out mode 3. The empty expected value is not used.
    WriteCase c{"mode 3", {{GC_MODE, 0x03}, {SET_RESET, 0x0F}}, 0x0F, 0xFF, {}};
    EXPECT_EQ(WriteThroughController(card, c), (Planes{0, 0, 0, 0}));
    EXPECT_EQ(card.Faults().size(), 1u);
}

TEST(GraphicsController, ReadModes) {
    Card card(DisplayKind::VGA);
    card.SetMode(0x12);
    for (int plane = 0; plane < 4; ++plane)
        card.Vga().Memory().SetPlane(plane, 100, LATCHED[plane]);
    for (uint8_t map = 0; map < 4; ++map) {
        card.OutIndexed(GRAPHICS, READ_MAP_SELECT, map);
        EXPECT_EQ(card.Peek(LATCH_SOURCE), LATCHED[map]) << "read mode 0, map " << int(map);
    }
    // Read mode 1: bits whose colour (from planes 0-3: F0 CC AA 0F) matches the compare.
    struct Compare {
        // Read down the planes, the eight bit positions hold eight different colours, so a compare
        // with all planes counted matches at most one bit.
        uint8_t colour, dont_care, expected;
    } compares[] = {
        {0x07, 0x0F, 0x80},  // bit 7: planes 1 1 1 0
        {0x08, 0x0F, 0x01},  // bit 0: planes 0 0 0 1
        {0x06, 0x0F, 0x00},  // no bit has colour 6
        {0x06, 0x07, 0x08},  // plane 3 ignored: bit 3 (colour 0x0E) matches
        {0x00, 0x00, 0xFF},  // nothing counts: every bit matches
    };
    // Bit 3 selects read mode 1; the write mode bits stay 0.
    card.OutIndexed(GRAPHICS, GC_MODE, 0x08);
    for (const Compare& c : compares) {
        card.OutIndexed(GRAPHICS, COLOUR_COMPARE, c.colour);
        card.OutIndexed(GRAPHICS, COLOUR_DONT_CARE, c.dont_care);
        EXPECT_EQ(card.Peek(LATCH_SOURCE), c.expected) << "compare " << int(c.colour);
    }
}

TEST(GraphicsController, MemoryMapSelectChoosesTheWindow) {
    struct Case {
        uint8_t map;
        uint32_t first, last;  // the window's first and last byte
    } cases[] = {
        {0, 0xA0000, 0xBFFFF},
        {1, 0xA0000, 0xAFFFF},
        {2, 0xB0000, 0xB7FFF},
        {3, 0xB8000, 0xBFFFF},
    };
    const uint32_t probes[] = {0xA0000, 0xAFFFF, 0xB0000, 0xB7FFF, 0xB8000, 0xBFFFF};
    for (const Case& c : cases) {
        Card card(DisplayKind::VGA);
        card.SetMode(0x12);
        // The shift binds before the OR: map 2 gives 0x09, the window field in bits 3-2 and the
        // graphics bit kept set.
        card.OutIndexed(GRAPHICS, GC_MISCELLANEOUS, static_cast<uint8_t>(0x01 | c.map << 2));
        for (uint32_t at : probes) {
            bool inside = at >= c.first && at <= c.last;
            card.Poke(at, 0x5A);
            // Each probe is read back before the next write, so addresses that share a plane
            // offset in the 128 KB window cannot disturb each other. Outside the window the read
            // floats to 0xFF.
            EXPECT_EQ(card.Peek(at), inside ? 0x5A : 0xFF)
                << "map " << int(c.map) << " at " << std::hex << at;
        }
    }
}

TEST(Addressing, OddEvenAndChainFour) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t address;
        int plane;
        // In chain-4 the low two address bits pick the plane and are cleared from the offset:
        // 0xA0007 gives plane 3, offset 4.
        uint32_t offset;
    } cases[] = {
        {"text: even byte to plane 0", 0x03, 0xB8010, 0, 0x10},
        {"text: odd byte to plane 1, same offset", 0x03, 0xB8011, 1, 0x10},
        {"chain-4: plane from the low two bits", 0x13, 0xA0007, 3, 0x04},
        {"chain-4: every fourth byte of a plane", 0x13, 0xA0008, 0, 0x08},
        {"planar: all planes, same offset", 0x12, 0xA0009, 2, 0x09},
    };
    for (const Case& c : cases) {
        Card card(DisplayKind::VGA);
        card.SetMode(c.mode);
        card.Poke(c.address, 0xC3);
        EXPECT_EQ(card.Vga().Memory().Plane(c.plane, c.offset), 0xC3) << c.what;
        EXPECT_EQ(card.Peek(c.address), 0xC3) << c.what << ": reads back";
    }
}

// The BIOS's word fill, which clears text memory a cell at a time where it can, leaves what its
// words written a byte at a time leave, around what was there before.
TEST(Addressing, AWordFillLeavesWhatItsBytesOneByOneLeave) {
    struct Case {
        const char* what;  // and the fault a fill unlike the writes would show
        uint8_t map_mask;
        uint8_t memory_map;  // miscellaneous register bits 3-2
        // Here end is exclusive, and both bounds must be even because the loop below writes whole
        // words.
        uint32_t begin, end;
    } cases[] = {
        {"text memory, every plane: a byte to the wrong plane or cell", 0x0F, 0x0C, 0xB8000,
         0xC0000},
        {"two planes enabled: the planes left out overwritten", 0x05, 0x0C, 0xB8100, 0xB9000},
        {"the 128 KB window past 64 KB of plane: the wrap missed", 0x0F, 0x00, 0xAFF00, 0xB0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Card filled(DisplayKind::VGA), written(DisplayKind::VGA);
        for (Card* card : {&filled, &written}) {
            card->SetMode(0x03);
            // Seeding follows the mode set, which clears memory. The pattern differs between
            // planes and between neighbouring offsets, so a misplaced or missing byte shows.
            for (uint32_t offset = 0; offset < 0x10000; ++offset)
                for (int plane = 0; plane < 4; ++plane)
                    card->Vga().Memory().SetPlane(plane, offset,
                                                  static_cast<uint8_t>(offset * 3 + plane));
            card->OutIndexed(GRAPHICS, GC_MISCELLANEOUS, static_cast<uint8_t>(0x02 | c.memory_map));
            card->OutIndexed(SEQUENCER, MAP_MASK, c.map_mask);
        }
        filled.Vga().FillWords(c.begin, c.end, 0x41, 0x1E);
        for (uint32_t at = c.begin; at < c.end; at += 2) {
            written.Vga().WriteMemory(at, 0x41);
            written.Vga().WriteMemory(at + 1, 0x1E);
        }
        size_t differ = 0;
        // All 64 KB of each plane are compared, not just the filled range, to catch stray writes
        // outside it.
        for (uint32_t offset = 0; offset < 0x10000; ++offset)
            differ += PlanesAt(filled, offset) != PlanesAt(written, offset);
        EXPECT_EQ(differ, 0u);
    }
}

// The mode set leaves the state the drawing relies on: write mode 0, all planes, all bits,
// no set/reset, rotation or logical function.
TEST(VideoBios, ModeSetLeavesThePlainWriteState) {
    struct Case {
        DisplayKind kind;
        uint8_t mode;
    } cases[] = {{DisplayKind::EGA, 0x10},
                 {DisplayKind::VGA, 0x10},
                 {DisplayKind::VGA, 0x12},
                 {DisplayKind::VGA, 0x13},
                 {DisplayKind::TSENG, 0x2E}};
    for (const Case& c : cases) {
        Card card(c.kind);
        // These registers are spoiled first, so the checks below prove that the mode set restores
        // them.
        card.OutIndexed(GRAPHICS, GC_MODE, 0x03);
        card.OutIndexed(GRAPHICS, ENABLE_SET_RESET, 0x0F);
        card.OutIndexed(GRAPHICS, BIT_MASK, 0x01);
        card.OutIndexed(SEQUENCER, MAP_MASK, 0x01);
        card.SetMode(c.mode);
        // The register objects are read directly because the EGA's ports do not read back.
        const auto& gc = card.Vga().Graphics();
        EXPECT_EQ(card.Vga().Seq().MapMask(), 0x0F);
        // Only the write mode bits are compared, since the register's other fields vary with the
        // video mode.
        EXPECT_EQ(gc.Get(GC_MODE) & 0x03, 0);
        EXPECT_EQ(gc.Get(ENABLE_SET_RESET), 0);
        EXPECT_EQ(gc.Get(DATA_ROTATE), 0);
        EXPECT_EQ(gc.Get(BIT_MASK), 0xFF);
        EXPECT_EQ(card.Bios(0x0F00).al(), c.mode);
    }
}

TEST(VideoBios, BitSevenOfTheModeKeepsMemory) {
    for (bool keep : {false, true}) {
        Card card(DisplayKind::VGA);
        card.SetMode(0x12);
        card.Poke(0xA0000, 0x81);
        // 0x92 is mode 0x12 with bit 7 set.
        card.SetMode(keep ? 0x92 : 0x12);
        EXPECT_EQ(card.Peek(0xA0000), keep ? 0x81 : 0x00);
        EXPECT_EQ(card.Bios(0x0F00).al(), keep ? 0x92 : 0x12) << "0Fh reports the flag";
    }
}

TEST(VideoBios, UnknownFunctionsLeaveTheRegisters) {
    Card card(DisplayKind::VGA);
    pcsim::Regs in;
    in.ax = 0x7700;
    in.bx = 0x1234;
    in.cx = 0x5678;
    in.dx = 0x9ABC;
    pcsim::Regs out = card.Bios(in);
    EXPECT_EQ(out.ax, in.ax);
    EXPECT_EQ(out.bx, in.bx);
    EXPECT_EQ(out.cx, in.cx);
    EXPECT_EQ(out.dx, in.dx);
    // A VESA BIOS would answer with AX = 0x004F; an unchanged AX tells programs there is none.
    EXPECT_EQ(Card(DisplayKind::VGA).Bios(0x4F00).ax, 0x4F00) << "no VESA BIOS";
}

}  // namespace
