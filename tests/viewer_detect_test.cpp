// Adapter detection on each simulated adapter, as real cards answer its probes and as DOSBox
// answers them.
#include <gtest/gtest.h>

#include "convert/test_card.hpp"
#include "detect/adapter.hpp"
#include "expected_screen.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "pcsim/adapters/cga.hpp"
#include "pcsim/clock.hpp"
#include "viewer_host_support.hpp"

namespace {

using pcsim::DisplayKind;
using testing_support::ViewerOnMachine;

constexpr uint32_t A000 = 0xA0000;
constexpr uint32_t TESTED_BYTES = 32;
constexpr uint16_t HERCULES_STATUS = 0x3BA;

struct Detected {
    DisplayCode code;
    uint64_t elapsed_ns;
    std::vector<uint8_t> a000;  // the first 32 bytes at 0xA000:0000 afterwards
    size_t status_reads;        // reads of port 0x3BA
};

using CardMaker = std::function<std::unique_ptr<pcsim::Adapter>(pcsim::Machine&)>;

pcsim::MachineConfig Config(DisplayKind kind, bool like_dosbox = false) {
    pcsim::MachineConfig config = testing_support::Display(kind);
    config.a000_always_decoded = like_dosbox;
    return config;
}

// Detection on the machine, or on a card of the test's own in its slot.
Detected Detect(pcsim::MachineConfig config, const CardMaker& card = {}) {
    ViewerOnMachine v(std::move(config), testing_support::BlankPicture(16, 4, 1));
    pcsim::Machine& machine = v.Machine();
    if (card) machine.InstallAdapter(card(machine));
    uint64_t start = machine.GetClock().Now();
    DetectAdapter();
    Detected d{Viewer().display_code, machine.GetClock().Now() - start, {}, 0};
    for (uint32_t i = 0; i < TESTED_BYTES; ++i) d.a000.push_back(machine.Read(A000 + i));
    for (const pcsim::Event& e : machine.GetRecord().Events())
        if (e.kind == pcsim::EventKind::PORT_IN && e.port == HERCULES_STATUS) ++d.status_reads;
    return d;
}

// The memory test's words, 0xFF00 first, as bytes: the first `words` of them, then zeros.
std::vector<uint8_t> Pattern(uint32_t words = 16) {
    std::vector<uint8_t> bytes(TESTED_BYTES, 0x00);
    for (uint32_t i = 0; i < words; ++i) {
        uint16_t word = i % 2 ? 0x00FF : 0xFF00;
        bytes[2 * i] = static_cast<uint8_t>(word);
        bytes[2 * i + 1] = static_cast<uint8_t>(word >> 8);
    }
    return bytes;
}

const std::vector<uint8_t> UNTOUCHED(TESTED_BYTES, 0x00);  // plain memory, never written
const std::vector<uint8_t> FLOATING(TESTED_BYTES, 0xFF);   // nothing answers there

struct DetectCase {
    DisplayKind kind;
    bool like_dosbox;
    DisplayCode expected;
    std::vector<uint8_t> a000;
    const char* fault;
};

class DetectTable : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, GivesTheAdaptersCode) {
    const DetectCase& c = GetParam();
    Detected d = Detect(Config(c.kind, c.like_dosbox));
    EXPECT_EQ(d.code, c.expected) << c.fault;
    EXPECT_EQ(d.a000, c.a000) << c.fault;
}

// Real cards: an EGA in text mode maps nothing at A000, so only its BIOS's answer to function
// 12h tells it from a CGA. DOSBox keeps memory at A000 on every machine, where the memory
// test passes: its CGA, MDA and Hercules count as an EGA.
INSTANTIATE_TEST_SUITE_P(
    Adapters, DetectTable,
    ::testing::Values(
        DetectCase{DisplayKind::VGA, false, DISPLAY_VGA, FLOATING, "state information answered"},
        DetectCase{DisplayKind::VGA, true, DISPLAY_VGA, UNTOUCHED,
                   "a VGA is found without a write to video memory"},
        DetectCase{DisplayKind::EGA, false, DISPLAY_EGA, FLOATING,
                   "IBM's mode 03h: the EGA BIOS check must come before the memory test"},
        DetectCase{DisplayKind::EGA, true, DISPLAY_EGA, UNTOUCHED,
                   "the EGA BIOS answer spares the memory test"},
        DetectCase{DisplayKind::CGA, false, DISPLAY_CGA, FLOATING,
                   "a CGA BIOS leaves BL, no A000 memory, colour mode"},
        DetectCase{DisplayKind::CGA, true, DISPLAY_EGA, Pattern(),
                   "DOSBox's cga: the memory test passes and keeps its words"},
        DetectCase{DisplayKind::HERCULES, false, DISPLAY_HERCULES, FLOATING,
                   "mode 7, sync bit toggles"},
        DetectCase{DisplayKind::HERCULES, true, DISPLAY_EGA, Pattern(),
                   "DOSBox's hercules: the memory test passes"},
        DetectCase{DisplayKind::MDA, false, DISPLAY_NONE, FLOATING, "mode 7, sync bit steady"},
        DetectCase{DisplayKind::MDA, true, DISPLAY_EGA, Pattern(),
                   "memory at A000 on a monochrome card passes the memory test"}));

// A CGA with memory at A000 of which one word's high byte is stuck, and a BIOS that reports a
// mode of the test's choosing: memory tests and mode numbers that no simulated card gives.
class CgaWithFaultyA000 : public pcsim::Cga {
public:
    static constexpr int NO_FAULT = -1;
    static constexpr uint8_t STUCK = 0x5A;

    CgaWithFaultyA000(pcsim::Machine& machine, int faulty_word, uint8_t mode)
        : Cga(machine), faulty_word_(faulty_word), mode_(mode) {}

    std::optional<uint8_t> ReadMemory(uint32_t address) override {
        if (address >= Cga::MEMORY_START) return Cga::ReadMemory(address);
        if (faulty_word_ != NO_FAULT && address == A000 + 2 * faulty_word_ + 1) return STUCK;
        return ram_[address - A000];
    }
    bool WriteMemory(uint32_t address, uint8_t value) override {
        if (address >= Cga::MEMORY_START) return Cga::WriteMemory(address, value);
        ram_[address - A000] = value;
        return true;
    }
    void VideoBios(pcsim::Regs& regs) override {
        const bool get_mode = regs.ah() == 0x0F;
        Cga::VideoBios(regs);
        if (get_mode) regs.set_al(mode_);
    }

private:
    int faulty_word_;
    uint8_t mode_;
    std::array<uint8_t, Cga::MEMORY_START - A000> ram_{};
};

Detected DetectOnFaultyCard(int faulty_word, uint8_t mode = 0x03) {
    return Detect(Config(DisplayKind::CGA), [=](pcsim::Machine& machine) {
        return std::make_unique<CgaWithFaultyA000>(machine, faulty_word, mode);
    });
}

TEST(TestVideoRam, ComparesEveryWordAtOnceAndStopsAtTheFirstMismatch) {
    struct Case {
        int faulty_word;
        DisplayCode expected;
        uint32_t words_written;
        const char* fault;
    } cases[] = {
        {CgaWithFaultyA000::NO_FAULT, DISPLAY_EGA, 16, "all 16 words read back"},
        {15, DISPLAY_CGA, 16, "a mismatch on the 16th word must fail the test"},
        {7, DISPLAY_CGA, 8, "the words after a mismatch must not be written"},
        {0, DISPLAY_CGA, 1, "each word must be read back before the next is written"},
    };
    for (const Case& c : cases) {
        Detected d = DetectOnFaultyCard(c.faulty_word);
        EXPECT_EQ(d.code, c.expected) << c.fault;
        std::vector<uint8_t> expected = Pattern(c.words_written);
        if (c.faulty_word != CgaWithFaultyA000::NO_FAULT)
            expected[2 * c.faulty_word + 1] = CgaWithFaultyA000::STUCK;
        EXPECT_EQ(d.a000, expected) << c.fault;
    }
}

TEST(DetectAdapter, ModeNumberIsComparedWhole) {
    struct Case {
        uint8_t mode;
        DisplayCode expected;
        const char* fault;
    } cases[] = {
        {0x03, DISPLAY_CGA, "colour text mode"},
        {0x87, DISPLAY_CGA, "bit 7 of the mode number must not be masked off"},
    };
    for (const Case& c : cases) {
        Detected d = DetectOnFaultyCard(0, c.mode);
        EXPECT_EQ(d.code, c.expected) << c.fault;
        EXPECT_EQ(d.status_reads, 0u) << c.fault << ": no Hercules test outside mode 7";
    }
}

TEST(DetectAdapter, MdaHerculesTestEndsAfterAboutOneTick) {
    Detected d = Detect(Config(DisplayKind::MDA));
    EXPECT_GT(d.status_reads, 1u) << "the status bit must be polled until a tick passes";
    // Each tick ends the test when it falls between the two readings of a pass: a little less
    // than half the time, so the test ends within a few ticks.
    EXPECT_LE(d.elapsed_ns, 8 * pcsim::NS_PER_TICK) << "the test must end at a tick";
}

// A tick that falls between two passes must not end the test: each pass reads its own
// reference. The test starts in a vertical sync (bit 7 clear) just before a tick, placed so
// that the tick falls after the first pass's second reading; the sync ends within the tick.
TEST(TestHercules, ATickBetweenPassesDoesNotEndTheTest) {
    constexpr uint64_t FRAME_NS = 20'000'000;  // the card's 50 Hz frame, sync at its start
    constexpr uint64_t START_BEFORE_TICK_NS = 50'000;
    uint64_t tick = 1;
    auto at = [](uint64_t k) { return k * pcsim::NS_PER_TICK + pcsim::Clock::Latency(k); };
    while (at(tick) % FRAME_NS < 100'000 || at(tick) % FRAME_NS > 800'000) ++tick;
    ViewerOnMachine v(Config(DisplayKind::HERCULES));
    pcsim::Machine& machine = v.Machine();
    machine.GetClock().AdvanceTo(at(tick) - START_BEFORE_TICK_NS);
    EXPECT_TRUE(TestHercules());
    EXPECT_GT(machine.GetClock().Now(), at(tick)) << "the set-up must place the tick in the test";
}

// Whole runs without a switch: the viewer draws for the adapter it found.
TEST(DetectAdapter, ViewerDrawsForTheAdapterItFinds) {
    struct Case {
        DisplayKind kind;
        bool like_dosbox;
        int bits;
        const char* display;  // the display whose mode the screen shows
    } cases[] = {
        {DisplayKind::EGA, false, 4, "ega"},
        {DisplayKind::EGA, true, 4, "ega"},
        {DisplayKind::CGA, false, 1, "cga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pcsim::DisplayName(c.kind) + (c.like_dosbox ? " like DOSBox" : ""));
        convert::IndexedPicture card = convert::MakeTestCard(64, 40, c.bits);
        format::PictureDescription pic = testing_support::Described(64, 40, c.bits);
        pic.palette = card.palette;
        std::vector<uint8_t> rows = format::EncodeRows(pic, card.indices);
        auto run = testing_support::RunOnSim(
            format::BuildPictureExecutable(testing_support::Stub(), pic, rows),
            Config(c.kind, c.like_dosbox), "");
        EXPECT_EQ(testing_support::Status(run), 0x0D) << run.Result().output << run.Result().stuck;
        ASSERT_TRUE(testing_support::ScreenAtWait(run));
        testing_support::ScreenMode mode = testing_support::ModeForDisplay(c.display, c.bits);
        EXPECT_TRUE(testing_support::SameScreen(*testing_support::ScreenAtWait(run),
                                                testing_support::ExpectedScreen(pic, rows, mode)));
    }
}

}  // namespace
