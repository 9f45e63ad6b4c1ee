// The VGA's register units as programs reach them: the attribute flip-flop, the DAC's steps,
// the port pairs that move with the miscellaneous output register, retrace timing, and the
// EGA's write-only registers.
#include <gtest/gtest.h>

#include "pcsim_vga_support.hpp"

namespace {

using pcsim::DisplayKind;
using vga_testing::Card;

constexpr uint16_t ATTRIBUTE = 0x3C0;
constexpr uint16_t ATTRIBUTE_READ = 0x3C1;
constexpr uint16_t MISC_WRITE = 0x3C2;
constexpr uint16_t MISC_READ = 0x3CC;
constexpr uint16_t PEL_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t STATUS_COLOUR = 0x3DA;
constexpr uint16_t STATUS_MONO = 0x3BA;

// Reads attribute register `index` through the flip-flop, leaving the display its palette.
uint8_t ReadAttribute(Card& card, uint8_t index) {
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, static_cast<uint8_t>(0x20 | index));
    return card.In(ATTRIBUTE_READ);
}

TEST(AttributeController, StatusReadMakesTheNextWriteAnIndex) {
    struct Case {
        const char* what;
        bool status_read_between;
        uint8_t register_13;  // what horizontal panning (0x13) holds afterwards
    } cases[] = {
        // After index 0x33 (0x13 | PAS) the next write is data, unless a status read resets
        // the flip-flop and that write becomes an index.
        {"no status read: the second write is data", false, 0x05},
        {"status read: the second write is an index", true, 0x00},
    };
    for (const Case& c : cases) {
        Card card(DisplayKind::VGA);
        card.SetMode(0x12);
        card.In(STATUS_COLOUR);
        card.Out(ATTRIBUTE, 0x33);
        EXPECT_TRUE(card.Vga().Attributes().ExpectingData());
        if (c.status_read_between) card.In(STATUS_COLOUR);
        card.Out(ATTRIBUTE, 0x05);
        EXPECT_EQ(ReadAttribute(card, 0x13), c.register_13) << c.what;
    }
}

TEST(AttributeController, OnlyTheStatusPortTheMiscRegisterSelectsResetsTheFlipFlop) {
    struct Case {
        uint8_t misc;
        uint16_t status_port;
        bool resets;
    } cases[] = {
        {0xE3, STATUS_COLOUR, true},
        {0xE3, STATUS_MONO, false},
        {0xE2, STATUS_MONO, true},
        {0xE2, STATUS_COLOUR, false},
    };
    for (const Case& c : cases) {
        Card card(DisplayKind::VGA);
        card.SetMode(0x12);
        card.Out(MISC_WRITE, c.misc);
        card.In(c.status_port == STATUS_COLOUR ? STATUS_MONO : STATUS_COLOUR);
        card.In(c.status_port);  // reset, if decoded
        card.Out(ATTRIBUTE, 0x33);
        card.In(c.status_port);
        card.Out(ATTRIBUTE, 0x07);  // data when the reset did not happen
        card.Out(MISC_WRITE, 0xE3);
        EXPECT_EQ(ReadAttribute(card, 0x13), c.resets ? 0x00 : 0x07)
            << "misc " << int(c.misc) << " port " << c.status_port;
    }
}

TEST(AttributeController, IndexReadsBackAndPaletteIsLockedWhileTheDisplayOwnsIt) {
    Card card(DisplayKind::VGA);
    card.SetMode(0x12);
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x25);  // palette register 5 with the address source bit
    EXPECT_EQ(card.In(ATTRIBUTE), 0x25);
    card.Out(ATTRIBUTE, 0x3F);  // refused: the display owns the palette
    EXPECT_EQ(ReadAttribute(card, 5), 0x05);
    EXPECT_EQ(card.Faults().size(), 1u);
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x05);  // address source clear: the palette may be loaded
    card.Out(ATTRIBUTE, 0x3F);
    EXPECT_EQ(ReadAttribute(card, 5), 0x3F);
}

TEST(Dac, WriteIndexStepsThroughRedGreenBlueAndAdvances) {
    Card card(DisplayKind::VGA);
    card.Out(DAC_WRITE_INDEX, 0xFF);
    for (uint8_t v : {0x01, 0x02, 0x03, 0x04, 0x05, 0x46}) card.Out(DAC_DATA, v);
    const pcsim::vga::Dac& dac = card.Vga().DacRegisters();
    EXPECT_EQ(dac.Entry(0xFF), (pcsim::vga::DacColour{1, 2, 3}));
    EXPECT_EQ(dac.Entry(0x00), (pcsim::vga::DacColour{4, 5, 6})) << "wraps to 0, keeps 6 bits";
    EXPECT_EQ(card.In(DAC_WRITE_INDEX), 0x01);
    EXPECT_EQ(card.In(DAC_READ_INDEX), 0x00) << "DAC state: writing";

    card.Out(DAC_WRITE_INDEX, 0x20);
    card.Out(DAC_DATA, 0x3F);
    EXPECT_EQ(dac.Step(), 1) << "green next";
    card.Out(DAC_READ_INDEX, 0xFF);
    EXPECT_EQ(dac.Step(), 0) << "a new index starts at red";
    EXPECT_EQ(card.In(DAC_READ_INDEX), 0x03) << "DAC state: reading";
    std::vector<uint8_t> read;
    for (int i = 0; i < 4; ++i) read.push_back(card.In(DAC_DATA));
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(Dac, NewIndexDropsAPartialColour) {
    Card card(DisplayKind::VGA);
    const pcsim::vga::DacColour before = card.Vga().DacRegisters().Entry(0x10);
    card.Out(DAC_WRITE_INDEX, 0x10);
    card.Out(DAC_DATA, 0x3F);
    card.Out(DAC_DATA, 0x3F);
    card.Out(DAC_WRITE_INDEX, 0x11);
    for (uint8_t v : {0x0A, 0x0B, 0x0C}) card.Out(DAC_DATA, v);
    EXPECT_EQ(card.Vga().DacRegisters().Entry(0x10), before);
    EXPECT_EQ(card.Vga().DacRegisters().Entry(0x11), (pcsim::vga::DacColour{0x0A, 0x0B, 0x0C}));
    card.Out(PEL_MASK, 0x0F);
    EXPECT_EQ(card.In(PEL_MASK), 0x0F);
}

TEST(GeneralRegisters, MiscOutputReadsBackAndMovesTheCrtcPorts) {
    Card card(DisplayKind::VGA);
    card.Out(MISC_WRITE, 0x66);  // mono port set
    EXPECT_EQ(card.In(MISC_READ), 0x66);
    card.Out(0x3B4, 0x0C);
    card.Out(0x3B5, 0x12);
    EXPECT_EQ(card.In(0x3B5), 0x12);
    EXPECT_EQ(card.In(0x3D5), 0xFF) << "the colour pair is not decoded";
    card.Out(MISC_WRITE, 0x67);
    card.Out(0x3D4, 0x0C);
    EXPECT_EQ(card.In(0x3D5), 0x12) << "the same register through the colour pair";
}

TEST(Crtc, ProtectBitLocksRegistersZeroToSeven) {
    Card card(DisplayKind::VGA);
    card.SetMode(0x12);  // leaves register 0x11 with the protect bit set
    card.OutIndexed(0x3D4, 0x01, 0x27);
    EXPECT_EQ(card.InIndexed(0x3D4, 0x01), 0x4F);
    card.OutIndexed(0x3D4, 0x11, 0x0C);
    card.OutIndexed(0x3D4, 0x01, 0x27);
    EXPECT_EQ(card.InIndexed(0x3D4, 0x01), 0x27);
}

// Vertical retrace comes once a frame and lasts about 0.6 ms; the frame rate follows the
// line count the sync polarities name.
TEST(GeneralRegisters, RetraceComesOncePerFrame) {
    struct Case {
        uint8_t mode;
        uint64_t frame_ns;
    } cases[] = {{0x12, 16'683'000}, {0x13, 14'268'000}, {0x03, 14'268'000}};
    for (const Case& c : cases) {
        Card card(DisplayKind::VGA);
        card.SetMode(c.mode);
        std::vector<uint64_t> rises;
        uint64_t retrace_ns = 0;
        bool was = false;
        const uint64_t start = card.Machine().GetClock().Now();
        while (card.Machine().GetClock().Now() - start < 3 * c.frame_ns) {
            uint8_t status = card.In(STATUS_COLOUR);  // each access takes 1 us
            bool retrace = status & 0x08;
            if (retrace) {
                EXPECT_TRUE(status & 0x01) << "display disabled during retrace";
                retrace_ns += 1000;
            }
            if (retrace && !was) rises.push_back(card.Machine().GetClock().Now());
            was = retrace;
        }
        ASSERT_GE(rises.size(), 2u) << "mode " << int(c.mode);
        for (size_t i = 1; i < rises.size(); ++i)
            EXPECT_NEAR(static_cast<double>(rises[i] - rises[i - 1]),
                        static_cast<double>(c.frame_ns), 2000.0);
        EXPECT_NEAR(static_cast<double>(retrace_ns) / 3, 600'000.0, 100'000.0);
    }
}

// The EGA's registers are write-only: reads float. Its CRTC start address and cursor
// location are the exception.
TEST(Ega, RegistersAreWriteOnly) {
    Card card(DisplayKind::EGA);
    card.SetMode(0x10);
    struct Read {
        uint16_t index_port;
        uint8_t index;
    } reads[] = {{0x3C4, 0x02}, {0x3CE, 0x05}, {0x3D4, 0x01}};
    for (const Read& r : reads)
        EXPECT_EQ(card.InIndexed(r.index_port, r.index), 0xFF) << r.index_port;
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x30);
    EXPECT_EQ(card.In(ATTRIBUTE), 0xFF);
    EXPECT_EQ(card.In(ATTRIBUTE_READ), 0xFF);
    EXPECT_EQ(card.In(MISC_READ), 0xFF);
    EXPECT_EQ(card.In(DAC_DATA), 0xFF) << "no DAC";
    card.OutIndexed(0x3D4, 0x0C, 0x12);
    EXPECT_EQ(card.InIndexed(0x3D4, 0x0C), 0x12);
}

}  // namespace
