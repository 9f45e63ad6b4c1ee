// Each super VGA chip's bank register in its 640 x 480 x 256 mode: which 64 KB (or 4 KB)
// step of video memory the window at A0000 shows after a write, the bits the register keeps,
// writes refused while the chip is locked, and the record of every bank change.
#include <gtest/gtest.h>

#include "pcsim/adapters/vga/trident.hpp"
#include "pcsim_vga_support.hpp"

namespace {

using pcsim::DisplayKind;
using vga_testing::Card;

constexpr uint32_t WINDOW = 0xA0000;

// Writes a marker through the window and finds where in linear memory it landed.
uint32_t WriteLandsAt(Card& card, uint32_t window_offset) {
    card.Poke(WINDOW + window_offset, 0xE7);
    const auto& memory = card.Vga().Memory();
    for (uint32_t at = 0; at < memory.Size(); ++at)
        if (memory.Linear(at) == 0xE7) return at;
    return 0xFFFFFFFF;
}

void SelectTridentNewMode(Card& card) { card.InIndexed(0x3C4, 0x0B); }

TEST(Trident, BankIsSequencerRegisterEWithBitOneInverted) {
    const uint8_t written[] = {0x02, 0x03, 0x00, 0x01, 0x06};
    for (uint32_t bank = 0; bank < 5; ++bank) {
        Card card(DisplayKind::TRIDENT);
        card.SetMode(0x5D);
        SelectTridentNewMode(card);
        card.OutIndexed(0x3C4, 0x0E, written[bank]);
        EXPECT_EQ(WriteLandsAt(card, 0x0123), bank * 0x10000 + 0x0123)
            << "value " << int(written[bank]);
    }
}

TEST(Trident, WritingTheVersionRegisterSelectsOldModeWhereEIsNoBank) {
    Card card(DisplayKind::TRIDENT);
    card.SetMode(0x5D);
    card.OutIndexed(0x3C4, 0x0B, 0x00);  // old mode
    EXPECT_FALSE(dynamic_cast<pcsim::vga::Trident&>(*card.Vga().Chip()).NewMode());
    card.OutIndexed(0x3C4, 0x0E, 0x03);
    EXPECT_EQ(WriteLandsAt(card, 0), 0u);
    EXPECT_TRUE(card.BankChanges().empty());
    SelectTridentNewMode(card);
    EXPECT_EQ(card.InIndexed(0x3C4, 0x0E), 0x02) << "new mode's register kept bank 0";
}

TEST(Ati, BankFieldIsBitsOneToFourAndTheOtherBitsStay) {
    struct Case {
        uint8_t value;
        uint32_t bank;
    } cases[] = {{0xE7, 3}, {0x02, 1}, {0xFF, 15}, {0xE1, 0}};
    for (const Case& c : cases) {
        Card card(DisplayKind::ATI);
        card.SetMode(0x62);
        card.OutIndexed(0x1CE, 0xB2, c.value);
        EXPECT_EQ(card.InIndexed(0x1CE, 0xB2), c.value) << "bits 0, 5, 6, 7 read back";
        EXPECT_EQ(WriteLandsAt(card, 0x10), c.bank * 0x10000 + 0x10) << int(c.value);
    }
}

TEST(Paradise, BankCountsFourKilobytesOnlyAfterTheUnlock) {
    Card card(DisplayKind::PARADISE);
    card.SetMode(0x5F);
    card.OutIndexed(0x3CE, 0x09, 0x30);  // locked: refused
    EXPECT_EQ(card.Faults().size(), 1u);
    EXPECT_EQ(WriteLandsAt(card, 0x40), 0x40u);
    EXPECT_TRUE(card.BankChanges().empty());

    card.Vga().Memory().Fill(0);
    card.OutIndexed(0x3CE, 0x0F, 0x05);
    card.OutIndexed(0x3CE, 0x09, 0x30);
    EXPECT_EQ(WriteLandsAt(card, 0x40), 0x30000u + 0x40) << "48 units of 4 KB";
    card.OutIndexed(0x3CE, 0x09, 0x01);
    card.Vga().Memory().Fill(0);
    EXPECT_EQ(WriteLandsAt(card, 0x40), 0x1000u + 0x40);
    EXPECT_EQ(card.InIndexed(0x3CE, 0x09), 0x01);
}

// Tseng and Oak hold a write bank in bits 0-3 and a read bank in bits 4-7.
TEST(SplitBanks, WritesAndReadsUseTheirOwnBank) {
    struct Case {
        DisplayKind kind;
        uint8_t mode;
        void (*program)(Card&, uint8_t);
    } cases[] = {
        {DisplayKind::TSENG, 0x2E,
         [](Card& card, uint8_t banks) {
             card.Out(0x3BF, 0x03);
             card.Out(0x3D8, 0xA0);
             card.Out(0x3CD, banks);
         }},
        {DisplayKind::OAK, 0x53,
         [](Card& card, uint8_t banks) { card.OutIndexed(0x3DE, 0x11, banks); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pcsim::DisplayName(c.kind));
        Card card(c.kind);
        card.SetMode(c.mode);
        card.Vga().Memory().Fill(0);
        for (int plane = 0; plane < 4; ++plane)
            card.Vga().Memory().SetPlane(plane, 0x30000 / 4 + 1, 0x5A);
        c.program(card, 0x31);
        EXPECT_EQ(WriteLandsAt(card, 0x20), 0x10020u) << "write bank 1";
        EXPECT_EQ(card.Peek(WINDOW + 4), 0x5A) << "read bank 3";
        ASSERT_EQ(card.BankChanges().size(), 1u);
        EXPECT_EQ(card.BankChanges()[0].value, 64) << "write window base in KB";
    }
}

// The ET3000 needs no KEY; its segment select holds the write segment in bits 0-2 and the read
// segment in bits 3-5, with 01 in bits 6-7 for 64 KB segments.
TEST(Et3000, SegmentSelectHasItsOwnEncoding) {
    Card card(DisplayKind::TSENG_ET3000);
    card.SetMode(0x2E);
    card.Vga().Memory().Fill(0);
    for (int plane = 0; plane < 4; ++plane)
        card.Vga().Memory().SetPlane(plane, 0x30000 / 4 + 1, 0x5A);
    card.Out(0x3CD, 0x40 | 3 << 3 | 1);
    EXPECT_EQ(WriteLandsAt(card, 0x20), 0x10020u) << "write segment 1";
    EXPECT_EQ(card.Peek(WINDOW + 4), 0x5A) << "read segment 3";
    EXPECT_TRUE(card.Faults().empty());
    card.Out(0x3CD, 0x11);  // the ET4000's encoding of bank 1: 128 KB segments on the ET3000
    EXPECT_EQ(card.Faults().size(), 1u) << "a segment configuration not simulated";
}

TEST(Tseng, SegmentSelectBeforeTheKeyIsRefused) {
    Card card(DisplayKind::TSENG);
    card.SetMode(0x2E);
    card.Out(0x3CD, 0x22);
    EXPECT_EQ(card.Faults().size(), 1u);
    EXPECT_TRUE(card.BankChanges().empty());
    EXPECT_EQ(WriteLandsAt(card, 0), 0u);
}

// Every accepted bank write is one record, with the write window's base; the drawing of a
// 640 x 480 screen needs banks 0 to 4.
TEST(BankChanges, EachProgrammingIsRecordedWithItsBase) {
    Card card(DisplayKind::OAK);
    card.SetMode(0x53);
    for (uint8_t bank = 0; bank < 5; ++bank)
        card.OutIndexed(0x3DE, 0x11, static_cast<uint8_t>(bank << 4 | bank));
    std::vector<uint16_t> bases;
    for (const pcsim::Event& e : card.BankChanges()) bases.push_back(e.value);
    EXPECT_EQ(bases, (std::vector<uint16_t>{0, 64, 128, 192, 256}));
    EXPECT_EQ(card.BankChanges()[0].port, 0x3DE);
}

// The chips' standard modes address as on a VGA: the bank plays no part in mode 13h.
TEST(BankChanges, StandardModesIgnoreTheBank) {
    Card card(DisplayKind::OAK);
    card.SetMode(0x13);
    card.OutIndexed(0x3DE, 0x11, 0x33);
    card.Poke(WINDOW + 5, 0x44);
    EXPECT_EQ(card.Vga().Memory().Plane(1, 4), 0x44);
}

TEST(ChipModes, ShowLinearMemoryAt640By480) {
    Card card(DisplayKind::ATI);
    card.SetMode(0x62);
    card.OutIndexed(0x1CE, 0xB2, 0x04 << 1);
    const uint32_t pixel = 479 * 640 + 639;  // the last pixel, in bank 4
    card.Poke(WINDOW + (pixel & 0xFFFF), 15);
    pcsim::Image screen = card.Machine().GetAdapter().Render();
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 480);
    EXPECT_EQ(screen.At(639, 479), vga_testing::Colour(0xFFFFFF));
    EXPECT_EQ(screen.At(638, 479), vga_testing::Colour(0x000000));
}

}  // namespace
