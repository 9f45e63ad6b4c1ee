// Adapter detection on each simulated adapter, as real cards answer its probes.
#include <gtest/gtest.h>

#include "detect/adapter.hpp"
#include "pcsim/clock.hpp"
#include "pcsim/loader.hpp"
#include "pcsim/session.hpp"
#include "sim_support.hpp"
#include "state.hpp"

namespace {

using pcsim::DisplayKind;

struct Detected {
    DisplayCode code;
    uint64_t elapsed_ns;
    std::vector<uint8_t> a000;  // the first 32 bytes at 0xA000:0000 afterwards
    size_t status_reads;        // reads of port 0x3BA
};

Detected Detect(DisplayKind kind) {
    pcsim::Machine machine(testing_support::Display(kind));
    pcsim::LoadProgram(machine, testing_support::BlankPicture(16, 4, 1), "");
    pcsim::ScopedMachine current(machine);
    Viewer() = ViewerState{};
    uint64_t start = machine.GetClock().Now();
    DetectAdapter();
    Detected d{Viewer().display_code, machine.GetClock().Now() - start, {}, 0};
    for (uint32_t i = 0; i < 32; ++i) d.a000.push_back(machine.Read(0xA0000 + i));
    for (const pcsim::Event& e : machine.GetRecord().Events())
        if (e.kind == pcsim::EventKind::PORT_IN && e.port == 0x3BA) ++d.status_reads;
    return d;
}

std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 16; ++i) {
        uint16_t word = i % 2 ? 0x00FF : 0xFF00;
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

struct DetectCase {
    DisplayKind kind;
    DisplayCode expected;
    const char* fault;
};

class DetectTable : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectTable, GivesTheAdaptersCode) {
    EXPECT_EQ(Detect(GetParam().kind).code, GetParam().expected) << GetParam().fault;
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, DetectTable,
    ::testing::Values(DetectCase{DisplayKind::VGA, DISPLAY_VGA, "state information answered"},
                      DetectCase{DisplayKind::EGA, DISPLAY_EGA, "memory at A000 without 1Bh"},
                      DetectCase{DisplayKind::CGA, DISPLAY_CGA, "no A000 memory, colour mode"},
                      DetectCase{DisplayKind::HERCULES, DISPLAY_HERCULES,
                                 "mode 7, sync bit toggles"},
                      DetectCase{DisplayKind::MDA, DISPLAY_NONE, "mode 7, sync bit steady"}));

TEST(DetectAdapter, VgaIsFoundWithoutTouchingVideoMemory) {
    Detected d = Detect(DisplayKind::VGA);
    EXPECT_EQ(d.a000, std::vector<uint8_t>(32, 0));
}

TEST(DetectAdapter, EgaKeepsThePatternWords) {
    EXPECT_EQ(Detect(DisplayKind::EGA).a000, Pattern());
}

TEST(DetectAdapter, MdaHerculesTestEndsAfterAboutOneTick) {
    Detected d = Detect(DisplayKind::MDA);
    EXPECT_GT(d.status_reads, 1u) << "the status bit must be polled until a tick passes";
    // Each tick ends the test when it falls between the two readings of a pass: about half
    // the time, so the test ends within a few ticks.
    EXPECT_LE(d.elapsed_ns, 4 * pcsim::NS_PER_TICK) << "the test must end at a tick";
}

}  // namespace
