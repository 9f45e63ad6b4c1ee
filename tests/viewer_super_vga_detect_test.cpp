// Whole runs without a display switch: super VGA detection chooses the display, and the screen
// shows the picture in that display's mode.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "sim_support.hpp"
#include "state.hpp"

namespace {

using pcsim::DisplayKind;
using testing_support::RunOnSim;

constexpr int ENTER_STATUS = 0x0D;  // the simulated PC presses Enter when the viewer waits

// Ports that only one register probe touches: Trident's sequencer index, Oak's index port and
// the first half of the Tseng Labs KEY.
constexpr uint16_t TRIDENT_PORT = 0x3C4;
constexpr uint16_t OAK_PORT = 0x3DE;
constexpr uint16_t TSENG_PORT = 0x3BF;

struct Picture {
    format::PictureDescription pic;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> file;
};

Picture TestCard(int width, int height, int bits) {
    convert::IndexedPicture card = convert::MakeTestCard(width, height, bits);
    Picture p;
    p.pic = testing_support::Described(width, height, bits);
    p.pic.palette = card.palette;
    p.rows = format::EncodeRows(p.pic, card.indices);
    p.file = format::BuildPictureExecutable(testing_support::Stub(), p.pic, p.rows);
    return p;
}

pcsim::VesaConfig Vesa(std::vector<uint16_t> modes = {0x100, 0x101}, uint16_t status = 0x004F) {
    pcsim::VesaConfig vesa;
    vesa.modes = std::move(modes);
    vesa.status = status;
    return vesa;
}

// A machine with the display, and with a VESA BIOS or another Trident version where given.
pcsim::MachineConfig On(DisplayKind kind, std::optional<pcsim::VesaConfig> vesa = std::nullopt,
                        uint8_t trident_version = 0x03) {
    pcsim::MachineConfig config;
    config.display = kind;
    config.vesa = std::move(vesa);
    config.trident_version = trident_version;
    return config;
}

// The register probes' ports that the run touched before its first mode set.
std::set<uint16_t> ProbePortsTouched(const pcsim::Record& record) {
    std::set<uint16_t> touched;
    for (const pcsim::Event& e : record.Events()) {
        if (e.kind == pcsim::EventKind::INTERRUPT && e.port == 0x10 &&
            (e.in.ah() == 0x00 || e.in.ax == 0x4F02))
            break;
        if (e.port == TRIDENT_PORT || e.port == OAK_PORT || e.port == TSENG_PORT)
            if (e.kind != pcsim::EventKind::INTERRUPT && e.kind != pcsim::EventKind::FAR_CALL)
                touched.insert(e.port);
    }
    return touched;
}

const std::set<uint16_t> NO_REGISTER_PROBE = {};
const std::set<uint16_t> UP_TO_TRIDENT = {TRIDENT_PORT};
const std::set<uint16_t> UP_TO_OAK = {TRIDENT_PORT, OAK_PORT};
const std::set<uint16_t> EVERY_PROBE = {TRIDENT_PORT, OAK_PORT, TSENG_PORT};

struct DetectCase {
    const char* name;
    pcsim::MachineConfig machine;
    DisplayCode expected;
    const char* drawn_for;  // the display whose mode the screen shows, as ModeForDisplay names it
    std::set<uint16_t> probes;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class DetectSuperVgaRun : public ::testing::TestWithParam<DetectCase> {};

// A 640 x 480 picture of 8 bits per pixel: the display detection finds, the wide-table flag set
// exactly for a super VGA answer, the probes that ran before the answer, and the screen.
TEST_P(DetectSuperVgaRun, ChoosesTheDisplayAndShowsThePicture) {
    const DetectCase& c = GetParam();
    const Picture p = TestCard(640, 480, 8);
    host::ViewerRun run = RunOnSim(p.file, c.machine, "");
    EXPECT_EQ(testing_support::Status(run), ENTER_STATUS)
        << run.Result().output << run.Result().stuck;
    EXPECT_EQ(run.State().display_code, c.expected);
    EXPECT_EQ(run.State().options.wide_table, c.expected == DISPLAY_VGA ? 0 : 0xFF);
    EXPECT_EQ(ProbePortsTouched(run.Machine().GetRecord()), c.probes);
    EXPECT_TRUE(run.Machine().GetRecord().Faults().empty())
        << run.Machine().GetRecord().Faults().front();
    ASSERT_TRUE(testing_support::ScreenAtWait(run)) << run.Result().stuck;
    const auto mode = testing_support::ModeForDisplay(c.drawn_for, 8);
    EXPECT_TRUE(testing_support::SameScreen(*testing_support::ScreenAtWait(run),
                                            testing_support::ExpectedScreen(p.pic, p.rows, mode)))
        << ModeName(mode);
}

INSTANTIATE_TEST_SUITE_P(
    EveryDisplay, DetectSuperVgaRun,
    ::testing::Values(
        DetectCase{"Vesa", On(DisplayKind::VGA, Vesa()), DISPLAY_VESA, "vesa", NO_REGISTER_PROBE},
        DetectCase{"Paradise", On(DisplayKind::PARADISE), DISPLAY_PARADISE, "paradise",
                   NO_REGISTER_PROBE},
        DetectCase{"Ati", On(DisplayKind::ATI), DISPLAY_ATI, "ati", NO_REGISTER_PROBE},
        DetectCase{"Trident", On(DisplayKind::TRIDENT), DISPLAY_TRIDENT, "trident", UP_TO_TRIDENT},
        DetectCase{"Oak", On(DisplayKind::OAK), DISPLAY_OAK, "oak", UP_TO_OAK},
        DetectCase{"Tseng", On(DisplayKind::TSENG), DISPLAY_TSENG, "tseng", EVERY_PROBE},
        // The answer VGA: the picture's top-left 320 x 200 in mode 13h.
        DetectCase{"PlainVga", On(DisplayKind::VGA), DISPLAY_VGA, "vga", EVERY_PROBE},
        DetectCase{"Et3000", On(DisplayKind::TSENG_ET3000), DISPLAY_VGA, "vga", EVERY_PROBE},
        DetectCase{"Trident8800", On(DisplayKind::TRIDENT, std::nullopt, 0x02), DISPLAY_VGA, "vga",
                   UP_TO_TRIDENT},
        // A VESA BIOS with 101h wins over every chip, before any register probe.
        DetectCase{"VesaOnParadise", On(DisplayKind::PARADISE, Vesa()), DISPLAY_VESA, "vesa",
                   NO_REGISTER_PROBE},
        DetectCase{"VesaOnAti", On(DisplayKind::ATI, Vesa()), DISPLAY_VESA, "vesa",
                   NO_REGISTER_PROBE},
        DetectCase{"VesaOnTrident", On(DisplayKind::TRIDENT, Vesa()), DISPLAY_VESA, "vesa",
                   NO_REGISTER_PROBE},
        DetectCase{"VesaOnOak", On(DisplayKind::OAK, Vesa()), DISPLAY_VESA, "vesa",
                   NO_REGISTER_PROBE},
        DetectCase{"VesaOnTseng", On(DisplayKind::TSENG, Vesa()), DISPLAY_VESA, "vesa",
                   NO_REGISTER_PROBE},
        DetectCase{"VesaOnEt3000", On(DisplayKind::TSENG_ET3000, Vesa()), DISPLAY_VESA, "vesa",
                   NO_REGISTER_PROBE},
        // A VESA BIOS without 101h, or one whose 4F00h fails, lets the chip's probe decide.
        DetectCase{"VesaWithout101OnParadise", On(DisplayKind::PARADISE, Vesa({0x100, 0x103})),
                   DISPLAY_PARADISE, "paradise", NO_REGISTER_PROBE},
        DetectCase{"VesaWithout101OnOak", On(DisplayKind::OAK, Vesa({0x100})), DISPLAY_OAK, "oak",
                   UP_TO_OAK},
        DetectCase{"VesaFailingOnTseng", On(DisplayKind::TSENG, Vesa({0x101}, 0x0100)),
                   DISPLAY_TSENG, "tseng", EVERY_PROBE},
        DetectCase{"VesaWithout101OnVga", On(DisplayKind::VGA, Vesa({0x100})), DISPLAY_VGA, "vga",
                   EVERY_PROBE}),
    [](const auto& info) { return std::string(info.param.name); });

// Detection starts only for more than 4 bits per pixel and more than 320 x 200 in either
// direction; on a VGA with a VESA BIOS its answer is the VESA mode.
TEST(DetectSuperVga, StartsOnlyPast320By200AtMoreThanFourBits) {
    struct Case {
        int width, height, bits;
        DisplayCode expected;
        const char* drawn_for;
        const char* fault;
    } cases[] = {
        {320, 200, 8, DISPLAY_VGA, "vga", "exactly 320 x 200 fits mode 13h: no detection"},
        {321, 200, 8, DISPLAY_VESA, "vesa", "one column wider starts detection"},
        {320, 201, 8, DISPLAY_VESA, "vesa", "one line taller starts detection"},
        {640, 480, 4, DISPLAY_VGA, "vga", "4 bits per pixel never starts detection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const Picture p = TestCard(c.width, c.height, c.bits);
        host::ViewerRun run = RunOnSim(p.file, On(DisplayKind::VGA, Vesa()), "");
        EXPECT_EQ(testing_support::Status(run), ENTER_STATUS) << run.Result().stuck;
        EXPECT_EQ(run.State().display_code, c.expected);
        bool asked_vesa = false;
        for (const pcsim::Event& e : run.Machine().GetRecord().Interrupts(0x10))
            asked_vesa |= e.in.ax == 0x4F00;
        EXPECT_EQ(asked_vesa, c.expected == DISPLAY_VESA) << "the VESA probe ran";
        ASSERT_TRUE(testing_support::ScreenAtWait(run));
        EXPECT_TRUE(testing_support::SameScreen(
            *testing_support::ScreenAtWait(run),
            testing_support::ExpectedScreen(p.pic, p.rows,
                                            testing_support::ModeForDisplay(c.drawn_for, c.bits))));
    }
}

// The answer replaces whatever the adapter tests found. On a CGA, an EGA or a Hercules card no
// probe recognises a chip, so the answer is the VGA, whose mode 13h their BIOSes do not have:
// the run goes on past the mode set (no "Inappropriate video card." as for the card's own
// display), draws where nothing is decoded, and the text screen stays as it was.
TEST(DetectSuperVga, ReplacesTheAnswerOfTheAdapterTests) {
    for (DisplayKind kind : {DisplayKind::CGA, DisplayKind::EGA, DisplayKind::HERCULES}) {
        SCOPED_TRACE(pcsim::DisplayName(kind));
        const Picture p = TestCard(640, 480, 8);
        host::ViewerRun run = RunOnSim(p.file, On(kind), "");
        EXPECT_EQ(testing_support::Status(run), ENTER_STATUS)
            << run.Result().output << run.Result().stuck;
        EXPECT_EQ(run.Result().output, "");
        EXPECT_EQ(run.State().display_code, DISPLAY_VGA);
        EXPECT_EQ(run.State().options.wide_table, 0);
        bool asked_13h = false;
        for (const pcsim::Event& e : run.Machine().GetRecord().Interrupts(0x10))
            asked_13h |= e.in.ax == 0x0013;
        EXPECT_TRUE(asked_13h) << "the VGA's mode for the picture";
        ASSERT_TRUE(testing_support::ScreenAtWait(run));
        pcsim::Machine untouched(On(kind));
        EXPECT_TRUE(testing_support::SameScreen(*testing_support::ScreenAtWait(run),
                                                untouched.GetAdapter().Render()));
    }
}

}  // namespace
