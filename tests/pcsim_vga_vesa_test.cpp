// The VESA BIOS on a VGA: controller and mode information as configured, mode 101h, and the
// window positioned in granularity units through 4F05h and through the window function.
#include <gtest/gtest.h>

#include "pcsim_vga_support.hpp"

namespace {

using pcsim::DisplayKind;
using vga_testing::Card;

// Checks the VESA BIOS calls 4F00h to 4F03h and 4F05h against the configuration each card was
// built with. Information calls fill a buffer in the simulated PC's memory, which the tests read
// back field by field. The window tests set mode 101h first, then move the window, write through
// A0000 and look for the byte in the card's linear memory or on the rendered screen. Cards are
// built afresh for each test or case, so no state carries over.
constexpr uint16_t BUFFER_SEGMENT = 0x3000;
// The physical address of BUFFER_SEGMENT:0000, 0x3000 * 16; the two must change together.
constexpr uint32_t BUFFER = 0x30000;
constexpr uint32_t WINDOW = 0xA0000;

// Low byte first: bytes 02h, 01h read as 0x0102.
uint16_t Word(Card& card, uint32_t at) {
    return static_cast<uint16_t>(card.Peek(at) | card.Peek(at + 1) << 8);
}

pcsim::Regs WithBuffer(uint16_t ax, uint16_t cx = 0) {
    pcsim::Regs regs;
    regs.ax = ax;
    regs.cx = cx;
    regs.es = BUFFER_SEGMENT;
    return regs;
}

pcsim::VesaConfig Vesa(uint16_t granularity_kb, bool window_function, uint16_t bytes_per_line = 640,
                       uint16_t lines = 480) {
    pcsim::VesaConfig vesa;
    vesa.granularity_kb = granularity_kb;
    vesa.window_function = window_function;
    vesa.bytes_per_scan_line = bytes_per_line;
    vesa.y_resolution = lines;
    return vesa;
}

TEST(Vesa, ControllerInformationPointsAtTheModeList) {
    pcsim::VesaConfig vesa;
    // Out of numerical order, so the comparison below also shows that the list keeps the
    // configured order.
    vesa.modes = {0x100, 0x103, 0x101};
    Card card(DisplayKind::VGA, vesa);
    EXPECT_EQ(card.Bios(WithBuffer(0x4F00)).ax, 0x004F);
    EXPECT_EQ(card.Peek(BUFFER), 'V');
    EXPECT_EQ(card.Peek(BUFFER + 3), 'A');
    EXPECT_EQ(Word(card, BUFFER + 0x04), 0x0102);
    EXPECT_EQ(Word(card, BUFFER + 0x12), 16) << "1 MB in 64 KB blocks";
    // Far pointers are stored offset first: the offset is at 0Eh, the segment at 10h.
    uint32_t list = pcsim::Machine::Physical(Word(card, BUFFER + 0x10), Word(card, BUFFER + 0x0E));
    EXPECT_GE(list, 0xC0000u) << "the list lies in the ROM";
    std::vector<uint16_t> modes;
    // The limit of 10 ends the loop if the FFFFh terminator is absent; the comparison then fails
    // instead of the test running on.
    for (uint32_t at = list; Word(card, at) != 0xFFFF && modes.size() < 10; at += 2)
        modes.push_back(Word(card, at));
    EXPECT_EQ(modes, vesa.modes);
    uint32_t oem = pcsim::Machine::Physical(Word(card, BUFFER + 0x08), Word(card, BUFFER + 0x06));
    EXPECT_NE(card.Peek(oem), 0) << "an OEM string";
}

TEST(Vesa, FailingStatusLeavesTheBufferAlone) {
    pcsim::VesaConfig vesa;
    vesa.status = 0x014F;
    Card card(DisplayKind::VGA, vesa);
    EXPECT_EQ(card.Bios(WithBuffer(0x4F00)).ax, 0x014F);
    // A filled buffer would begin with 'V'.
    EXPECT_EQ(card.Peek(BUFFER), 0);
}

TEST(Vesa, ModeInformationReportsTheConfiguration) {
    struct Case {
        pcsim::VesaConfig vesa;
    } cases[] = {{Vesa(64, true)}, {Vesa(4, false)}, {Vesa(16, true, 1024, 400)}};
    for (const Case& c : cases) {
        SCOPED_TRACE("granularity " + std::to_string(c.vesa.granularity_kb));
        Card card(DisplayKind::VGA, c.vesa);
        EXPECT_EQ(card.Bios(WithBuffer(0x4F01, 0x101)).ax, 0x004F);
        EXPECT_TRUE(Word(card, BUFFER + 0x00) & 0x01) << "mode supported";
        EXPECT_EQ(card.Peek(BUFFER + 0x02) & 0x07, 0x07) << "window A exists, readable, writable";
        EXPECT_EQ(Word(card, BUFFER + 0x04), c.vesa.granularity_kb);
        EXPECT_EQ(Word(card, BUFFER + 0x06), c.vesa.window_size_kb);
        EXPECT_EQ(Word(card, BUFFER + 0x08), 0xA000);
        EXPECT_EQ(Word(card, BUFFER + 0x0E), c.vesa.window_function ? 0xC000 : 0x0000)
            << "WinFuncPtr segment";
        EXPECT_EQ(Word(card, BUFFER + 0x10), c.vesa.bytes_per_scan_line);
        EXPECT_EQ(Word(card, BUFFER + 0x12), 640);
        EXPECT_EQ(Word(card, BUFFER + 0x14), c.vesa.y_resolution);
        EXPECT_EQ(card.Peek(BUFFER + 0x19), 8) << "bits per pixel";
        EXPECT_EQ(card.Peek(BUFFER + 0x1B), 4) << "packed pixel";
    }
    Card card(DisplayKind::VGA, Vesa(64, true));
    EXPECT_EQ(card.Bios(WithBuffer(0x4F01, 0x105)).ax, 0x014F) << "a mode the list lacks";
}

// Window position p in granularity units puts linear byte p * granularity at A0000.
TEST(Vesa, WindowPositionCountsInGranularityUnits) {
    struct Case {
        uint16_t granularity_kb;
        bool through_window_function;
    } cases[] = {{64, false}, {64, true}, {16, false}, {16, true}, {4, false}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("granularity " + std::to_string(c.granularity_kb) +
                     (c.through_window_function ? " KB, window function" : " KB, 4F05h"));
        Card card(DisplayKind::VGA, Vesa(c.granularity_kb, true));
        card.Bios(0x4F02, 0x0101);
        card.Bios(WithBuffer(0x4F01, 0x101));
        // The division is exact for these granularities: 64 gives 3, 16 gives 12 and 4 gives 48,
        // each 192 KB into memory.
        const uint16_t position = 0x40 / c.granularity_kb * 3;  // 192 KB
        pcsim::Regs set;
        set.ax = 0x4F05;
        set.bx = 0x0000;
        set.dx = position;
        if (c.through_window_function) {
            // The far pointer comes from the mode information fetched above, so that call has to
            // precede this one.
            card.Machine().FarCall(Word(card, BUFFER + 0x0E), Word(card, BUFFER + 0x0C), set);
        } else {
            EXPECT_EQ(card.Bios(set).ax, 0x004F);
        }
        card.Poke(WINDOW + 0x21, 0x99);
        EXPECT_EQ(card.Vga().Memory().Linear(192 * 1024 + 0x21), 0x99);
        EXPECT_EQ(card.Bios(0x4F05, 0x0100).dx, position) << "BH 1 reads the position back";
        // Exactly one event: neither setting the mode nor reading the position back may record a
        // bank change. The assertion also guards the index below, where the value is in KB, not in
        // granularity units.
        ASSERT_EQ(card.BankChanges().size(), 1u);
        EXPECT_EQ(card.BankChanges()[0].value, 192);
    }
}

TEST(Vesa, NoWindowFunctionMeansNoCodeAtItsAddress) {
    Card card(DisplayKind::VGA, Vesa(64, false));
    pcsim::Regs set;
    set.ax = 0x4F05;
    EXPECT_THROW(card.Machine().FarCall(0xC000, 0x01A0, set), pcsim::Stuck);
}

TEST(Vesa, SetModeClearsUnlessBitFifteen) {
    for (bool keep : {false, true}) {
        Card card(DisplayKind::VGA, Vesa(64, true));
        card.Bios(0x4F02, 0x0101);
        card.Poke(WINDOW + 7, 0x42);
        EXPECT_EQ(card.Bios(0x4F02, keep ? 0x8101 : 0x0101).ax, 0x004F);
        EXPECT_EQ(card.Peek(WINDOW + 7), keep ? 0x42 : 0x00);
        // Bit 15 is only a request to keep memory, so 0x8101 too reads back as 0x0101.
        EXPECT_EQ(card.Bios(0x4F03).bx, 0x0101);
    }
}

// The screen of mode 101h takes BytesPerScanLine from line to line.
TEST(Vesa, ScreenUsesBytesPerScanLineAsStride) {
    Card card(DisplayKind::VGA, Vesa(64, true, 1024));
    card.Bios(0x4F02, 0x0101);
    const uint32_t pixel = 70 * 1024 + 5;  // line 70, x 5: in the second 64 KB
    // With 64 KB granularity the position is the high word of the linear address: 71685 is
    // 0x11805, so position 1 and offset 0x1805.
    card.Bios(0x4F05, 0x0000, 0, static_cast<uint16_t>(pixel >> 16));
    card.Poke(WINDOW + (pixel & 0xFFFF), 15);
    pcsim::Image screen = card.Machine().GetAdapter().Render();
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 480);
    EXPECT_EQ(screen.At(5, 70), vga_testing::Colour(0xFFFFFF));
    EXPECT_EQ(screen.At(5, 112), vga_testing::Colour(0x000000))
        << "where a 640-byte stride would put it";
}

}  // namespace
