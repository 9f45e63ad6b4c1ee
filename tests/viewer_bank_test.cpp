// Bank switching: each chip's register sequence, as the chip's documentation gives it.
#include <gtest/gtest.h>

#include "modes/bank.hpp"
#include "platform/ports.hpp"
#include "viewer_host_support.hpp"

namespace {

using pcsim::EventKind;
using testing_support::ViewerOnMachine;

// Port accesses, as (kind, port, value), after the first event at `from`.
struct Access {
    // Port accesses alone; for an IN the value is the byte that was read, so a test can pin down
    // what a read-modify-write started from.
    EventKind kind;
    uint16_t port;
    uint16_t value;
    bool operator==(const Access&) const = default;
};

// Filters the whole record in its recorded order. Interrupt-flag events drop out, so an expected
// list names port traffic only.
std::vector<Access> Accesses(const pcsim::Record& record) {
    std::vector<Access> out;
    for (const pcsim::Event& e : record.Events())
        if (e.kind == EventKind::PORT_IN || e.kind == EventKind::PORT_OUT ||
            e.kind == EventKind::PORT_OUT_WORD)
            out.push_back({e.kind, e.port, e.value});
    return out;
}

constexpr auto OUT = EventKind::PORT_OUT;
constexpr auto OUTW = EventKind::PORT_OUT_WORD;
constexpr auto IN = EventKind::PORT_IN;

// Each chip's sequence, read values included, as its documentation gives it. Graphics
// controller register 6 holds 0x01 beforehand, so that Trident's OR 0x04 shows.
TEST(SetBank, ChipSequences) {
    using Lines = std::vector<std::string>;
    struct Case {
        pcsim::DisplayKind kind;
        DisplayCode display;
        uint16_t bank;
        // Worked for bank 3: Paradise takes 3 << 4 = 0x30 in the high byte, Tseng and Oak repeat
        // the bank in both nibbles as 0x33, and Trident writes 3 ^ 2 = 1 after turning 0x01 into
        // 0x05 in register 6.
        Lines expected;
    } cases[] = {
        {pcsim::DisplayKind::PARADISE, DISPLAY_PARADISE, 3, {"outw 3CE 050F", "outw 3CE 3009"}},
        {pcsim::DisplayKind::TSENG, DISPLAY_TSENG, 3, {"out 3BF 03", "out 3D8 A0", "out 3CD 33"}},
        {pcsim::DisplayKind::OAK, DISPLAY_OAK, 3, {"outw 3DE 3311"}},
        {pcsim::DisplayKind::OAK, DISPLAY_OAK, 0xFF01, {"outw 3DE 1111"}},  // the low byte counts
        {pcsim::DisplayKind::TRIDENT,
         DISPLAY_TRIDENT,
         3,
         {"cli", "out 3CE 06", "in 3CF 01", "outw 3CE 0506", "out 3C4 0B", "in 3C5 03",
          "outw 3C4 010E", "sti"}},
    };
    for (const Case& c : cases) {
        // A new machine for each case: consecutive cases use the same bank 3, and SetBank skips a
        // bank that is already current.
        ViewerOnMachine v(testing_support::Display(c.kind));
        // The low byte selects register 6 and the high byte stores 0x01. Clearing the record
        // afterwards keeps this preparation out of the compared sequence.
        pc::OutW(ports::GRAPHICS_INDEX, 0x0106);
        v.Record().Clear();
        Viewer().display_code = c.display;
        SetBank(c.bank);
        EXPECT_EQ(v.Record().PortSequence(), c.expected)
            << "display " << c.display << " bank " << c.bank;
    }
}

TEST(SetBank, AtiKeepsBitsOutsideTheBankField) {
    ViewerOnMachine v(pcsim::MachineConfig{});
    Viewer().display_code = DISPLAY_ATI;
    Viewer().ati_port = pc::PortAt(0x1CE);  // nothing decodes it here, so register 0xB2 reads 0xFF
    SetBank(3);
    // The read 0xFF becomes 0xE7: bits 3 and 4 are cleared, bits 1 and 2 hold 3 << 1, and the
    // others stay as read. The word carries the index 0xB2 low and the data high.
    std::vector<Access> expected = {{OUT, 0x1CE, 0xB2}, {IN, 0x1CF, 0xFF}, {OUTW, 0x1CE, 0xE7B2}};
    EXPECT_EQ(Accesses(v.Record()), expected);
}

TEST(SetBank, TridentInvertsBitOneOfTheBank) {
    // Indexed by bank, each entry being bank ^ 2, so bank 4 gives 6; the loop bound must match the
    // number of entries.
    const uint8_t written[] = {0x02, 0x03, 0x00, 0x01, 0x06};
    for (uint16_t bank = 0; bank < 5; ++bank) {
        ViewerOnMachine v(pcsim::MachineConfig{});
        Viewer().display_code = DISPLAY_TRIDENT;
        SetBank(bank);
        std::vector<pcsim::Event> words;
        for (const pcsim::Event& e : v.Record().Events())
            if (e.kind == OUTW && e.port == 0x3C4) words.push_back(e);
        ASSERT_EQ(words.size(), 1u);
        // The shift binds before the OR: bank 0 expects 0x020E, index 0x0E low and data high.
        EXPECT_EQ(words[0].value, written[bank] << 8 | 0x0E) << "bank " << bank;
    }
}

TEST(SetBank, InterruptsAreOffForTheReadModifyWriteChips) {
    for (DisplayCode display : {DISPLAY_ATI, DISPLAY_TRIDENT}) {
        ViewerOnMachine v(pcsim::MachineConfig{});
        Viewer().display_code = display;
        Viewer().ati_port = pc::PortAt(0x1CE);
        SetBank(1);
        const auto& events = v.Record().Events();
        // Guards front() and back(), and makes sure that they are two different events.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front().kind, EventKind::INTERRUPTS_OFF) << display;
        EXPECT_EQ(events.back().kind, EventKind::INTERRUPTS_ON) << display;
    }
}

TEST(SetBank, SameBankTouchesNothingButTheFirstCallAlwaysPrograms) {
    ViewerOnMachine v(pcsim::MachineConfig{});
    Viewer().display_code = DISPLAY_OAK;
    SetBank(0);
    size_t after_first = v.Record().Events().size();
    EXPECT_GT(after_first, 0u) << "bank 0 must be programmed from the start state";
    // 0x1000 differs from 0 as a word, so this also shows that the comparison and the stored bank
    // use the low byte alone.
    SetBank(0x1000);  // low byte 0 again
    EXPECT_EQ(v.Record().Events().size(), after_first);
    EXPECT_EQ(Viewer().current_bank, 0);
}

TEST(SetBank, VesaWithoutWindowFunctionUsesTheBios) {
    ViewerOnMachine v(pcsim::MachineConfig{});
    Viewer().display_code = DISPLAY_VESA;
    Viewer().granularity_shift = 4;
    SetBank(2);
    auto calls = v.Record().Interrupts(0x10);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].in.ax, 0x4F05);
    EXPECT_EQ(calls[0].in.bx, 0x0000);
    // DX counts granularity units: bank 2 << shift 4 = 0x20. BX = 0 asks the BIOS to set window A.
    EXPECT_EQ(calls[0].in.dx, 0x20);
}

TEST(SetBank, OtherDisplaysOnlyRecordTheBank) {
    ViewerOnMachine v(pcsim::MachineConfig{});
    Viewer().display_code = DISPLAY_VGA;
    SetBank(7);
    EXPECT_EQ(Viewer().current_bank, 7);
    EXPECT_TRUE(v.Record().Events().empty());
}

}  // namespace
