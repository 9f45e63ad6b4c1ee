// What the EGA, the VGA and each super VGA chip answer to the detection probes, as the real
// cards do: BIOS state information, memory at A000, the ROM signatures and the chip registers.
#include <gtest/gtest.h>

#include <cstring>

#include "pcsim_vga_support.hpp"

namespace {

using pcsim::DisplayKind;
using vga_testing::Card;

constexpr uint16_t STATUS_COLOUR = 0x3DA;
constexpr uint16_t ATTRIBUTE = 0x3C0;
constexpr uint16_t ATTRIBUTE_READ = 0x3C1;
constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;

bool RomHolds(Card& card, uint32_t address, const char* text) {
    for (size_t i = 0; i < std::strlen(text); ++i)
        if (card.Peek(address + static_cast<uint32_t>(i)) != static_cast<uint8_t>(text[i]))
            return false;
    return true;
}

bool MemoryTestPasses(Card& card) {
    uint16_t pattern = 0xFF00;
    for (uint32_t i = 0; i < 16; ++i, pattern = static_cast<uint16_t>(~pattern)) {
        uint32_t at = 0xA0000 + 2 * i;
        card.Poke(at, static_cast<uint8_t>(pattern));
        card.Poke(at + 1, static_cast<uint8_t>(pattern >> 8));
        if ((card.Peek(at) | card.Peek(at + 1) << 8) != pattern) return false;
    }
    return true;
}

// The Tseng Labs probe's accesses, in its order, after the KEY: whether attribute register 0x16
// holds bit 4 inverted, and whether the low nibble of CRTC register 0x33 holds a change.
struct TsengRegisters {
    bool attribute_16;
    bool crtc_33;
};

TsengRegisters TsengProbeSeesExtensions(Card& card) {
    card.In(0x3CC);
    card.Out(0x3BF, 0x03);
    card.Out(0x3D8, 0xA0);
    card.In(STATUS_COLOUR);
    card.Machine().InWord(ATTRIBUTE);
    card.Out(ATTRIBUTE, 0x36);
    uint8_t a = card.In(ATTRIBUTE_READ);
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x36);
    card.Out(ATTRIBUTE, a ^ 0x10);
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x36);
    uint8_t b = card.In(ATTRIBUTE_READ);
    card.In(STATUS_COLOUR);
    card.Out(ATTRIBUTE, 0x36);
    card.Out(ATTRIBUTE, a);
    card.In(0x3CC);
    card.Out(CRTC_INDEX, 0x33);
    uint8_t p = card.In(CRTC_DATA);
    card.Out(CRTC_DATA, p ^ 0x0F);
    uint8_t q = card.In(CRTC_DATA);
    card.Out(CRTC_DATA, p);
    return {a != b, (p & 0x0F) != (q & 0x0F)};
}

struct ProbeCase {
    DisplayKind kind;
    bool answers_1b;     // function 1Bh returns AL = 1Bh
    uint8_t sr_0b;       // sequencer index 0x0B
    uint8_t oak_index;   // port 0x3DE after 0x1A was written
    bool attribute_16;   // attribute register 0x16 holds a change, after the KEY
    bool crtc_33;        // CRTC register 0x33 holds a change, after the KEY
    bool vga_equals;     // "VGA=" at C000:007D
    bool ati_signature;  // "761295520" at C000:0031 and the port word 0x1CE at C000:0010
};

// Each row also guards the others: a probe that misfires on the wrong chip fails its row.
constexpr ProbeCase PROBES[] = {
    {DisplayKind::EGA, false, 0xFF, 0xFF, false, false, false, false},
    {DisplayKind::VGA, true, 0xFF, 0xFF, false, false, false, false},
    {DisplayKind::PARADISE, true, 0xFF, 0xFF, false, false, true, false},
    {DisplayKind::ATI, true, 0xFF, 0xFF, false, false, false, true},
    {DisplayKind::TRIDENT, true, 0x03, 0xFF, false, false, false, false},
    {DisplayKind::TSENG, true, 0xFF, 0xFF, true, true, false, false},
    {DisplayKind::OAK, true, 0xFF, 0x7A, false, false, false, false},
    {DisplayKind::TSENG_ET3000, true, 0xFF, 0xFF, true, false, false, false},
};

TEST(VgaDetection, EachCardAnswersTheProbesAsItsHardwareDoes) {
    for (const ProbeCase& c : PROBES) {
        SCOPED_TRACE(pcsim::DisplayName(c.kind));
        Card card(c.kind);
        pcsim::Regs state;
        state.ax = 0x1B00;
        state.es = 0x1000;
        pcsim::Regs out = card.Bios(state);
        EXPECT_EQ(out.al(), c.answers_1b ? 0x1B : 0x00);
        EXPECT_EQ(card.Bios(0x0F00).al(), 0x03) << "the card starts in mode 03h";
        EXPECT_FALSE(MemoryTestPasses(card)) << "IBM's mode 03h maps nothing at A000";
        pcsim::Regs ega = card.Bios(0x1200, 0x0010);
        EXPECT_EQ(ega.bx, 0x0003) << "EGA information: colour, 256 KB";
        EXPECT_EQ(ega.cx, 0x0009) << "no feature bits; switches for an Enhanced Color Display";
        EXPECT_EQ(card.InIndexed(0x3C4, 0x0B), c.sr_0b);
        card.Out(0x3DE, 0x1A);
        EXPECT_EQ(card.In(0x3DE), c.oak_index);
        const TsengRegisters tseng = TsengProbeSeesExtensions(card);
        EXPECT_EQ(tseng.attribute_16, c.attribute_16);
        EXPECT_EQ(tseng.crtc_33, c.crtc_33);
        EXPECT_EQ(RomHolds(card, 0xC007D, "VGA="), c.vga_equals);
        EXPECT_EQ(RomHolds(card, 0xC0031, "761295520"), c.ati_signature);
        EXPECT_EQ(card.Peek(0xC0010) | card.Peek(0xC0011) << 8, c.ati_signature ? 0x1CE : 0x0000);
    }
}

// DOSBox keeps memory at A000 in text mode on every machine; a real card does not.
TEST(VgaDetection, MemoryAtA000InTextModeOnlyLikeDosbox) {
    for (DisplayKind kind : {DisplayKind::CGA, DisplayKind::MDA, DisplayKind::HERCULES,
                             DisplayKind::EGA, DisplayKind::VGA}) {
        for (bool like_dosbox : {false, true}) {
            pcsim::MachineConfig config = vga_testing::ConfigFor(kind);
            config.a000_always_decoded = like_dosbox;
            Card card(config);
            EXPECT_EQ(MemoryTestPasses(card), like_dosbox)
                << pcsim::DisplayName(kind) << (like_dosbox ? " like DOSBox" : "");
        }
    }
}

// Function 12h with BL = 10h: an EGA or VGA BIOS answers in BH, BL and CX; the BIOSes of the
// older cards know no function 12h and leave every register as it was.
TEST(VgaDetection, EgaInformationComesFromEgaAndVgaBiosesOnly) {
    struct Case {
        DisplayKind kind;
        uint16_t bx, cx;
    } cases[] = {
        {DisplayKind::EGA, 0x0003, 0x0009},      {DisplayKind::VGA, 0x0003, 0x0009},
        {DisplayKind::CGA, 0x0010, 0x1234},      {DisplayKind::MDA, 0x0010, 0x1234},
        {DisplayKind::HERCULES, 0x0010, 0x1234},
    };
    for (const Case& c : cases) {
        Card card(c.kind);
        pcsim::Regs out = card.Bios(0x1200, 0x0010, 0x1234, 0x5678);
        EXPECT_EQ(out.ax, 0x1200) << pcsim::DisplayName(c.kind);
        EXPECT_EQ(out.bx, c.bx) << pcsim::DisplayName(c.kind);
        EXPECT_EQ(out.cx, c.cx) << pcsim::DisplayName(c.kind);
        EXPECT_EQ(out.dx, 0x5678) << pcsim::DisplayName(c.kind);
    }
    Card mono(DisplayKind::VGA);
    mono.Out(0x3C2, 0x66);  // miscellaneous output, bit 0 clear: the monochrome CRTC ports
    EXPECT_EQ(mono.Bios(0x1200, 0x0010).bh(), 1) << "a monochrome set-up answers BH = 1";
}

TEST(VgaDetection, StateInformationFillsTheBufferOnTheVgaOnly) {
    for (DisplayKind kind : {DisplayKind::VGA, DisplayKind::EGA}) {
        Card card(kind);
        pcsim::Regs state;
        state.ax = 0x1B00;
        state.es = 0x2000;
        state.di = 0x0010;
        card.Bios(state);
        const uint32_t buffer = 0x20010;
        if (kind == DisplayKind::VGA) {
            EXPECT_EQ(card.Peek(buffer + 0x04), 0x03) << "current mode";
            EXPECT_EQ(card.Peek(buffer + 0x05), 80) << "columns";
            EXPECT_EQ(card.Peek(buffer + 0x22), 25) << "rows";
            EXPECT_EQ(card.Peek(buffer + 0x1E) | card.Peek(buffer + 0x1F) << 8, 0x3D4)
                << "CRTC port";
            uint32_t table = 0xC0000 + (card.Peek(buffer) | card.Peek(buffer + 1) << 8);
            EXPECT_EQ(card.Peek(buffer + 2) | card.Peek(buffer + 3) << 8, 0xC000);
            EXPECT_TRUE(card.Peek(table) & 0x08) << "the static table lists mode 03h";
        } else {
            for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(card.Peek(buffer + i), 0) << "byte " << i;
        }
    }
}

// The ET4000's extended registers exist only while the KEY is set.
TEST(VgaDetection, TsengExtensionsCloseWithoutTheKey) {
    struct Case {
        const char* what;
        uint8_t hercules, mode_control;
        bool open;
    } cases[] = {
        {"KEY", 0x03, 0xA0, true},
        {"wrong first half", 0x01, 0xA0, false},
        {"wrong second half", 0x03, 0x29, false},
    };
    for (const Case& c : cases) {
        Card card(DisplayKind::TSENG);
        card.Out(0x3BF, c.hercules);
        card.Out(0x3D8, c.mode_control);
        card.Out(CRTC_INDEX, 0x33);
        card.Out(CRTC_DATA, 0x05);
        EXPECT_EQ(card.In(CRTC_DATA), c.open ? 0x05 : 0xFF) << c.what;
    }
    Card card(DisplayKind::TSENG);
    card.Out(0x3BF, 0x03);
    card.Out(0x3D8, 0xA0);
    card.Out(0x3BF, 0x01);  // the usual way to close the extensions again
    card.Out(CRTC_INDEX, 0x33);
    EXPECT_EQ(card.In(CRTC_DATA), 0xFF);
}

TEST(VgaDetection, DisplayCombinationIsAVgaFunction) {
    EXPECT_EQ(Card(DisplayKind::VGA).Bios(0x1A00).al(), 0x1A);
    EXPECT_EQ(Card(DisplayKind::VGA).Bios(0x1A00).bl(), 0x08);
    EXPECT_EQ(Card(DisplayKind::EGA).Bios(0x1A00).ax, 0x1A00);
}

}  // namespace
