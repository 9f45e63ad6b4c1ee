// Whole runs of the viewer on the simulated PC: the ways out of the main sequence.
#include <gtest/gtest.h>

#include "control/texts.hpp"
#include "sim_support.hpp"
#include "state.hpp"
#include "viewer_texts.hpp"

namespace {

using pcsim::DisplayKind;
using testing_support::BlankPicture;
using testing_support::Display;
using testing_support::RunOnSim;
using testing_support::Text;

// The command tail is empty, so the viewer must pick a display by itself, and an MDA offers it
// none. Comparing the whole output also fixes the order: the message, then the help, and nothing
// after it.
TEST(ViewerMain, NoGraphicsCardGivesMessageHelpAndStatusOne) {
    auto run = RunOnSim(BlankPicture(64, 8, 1), Display(DisplayKind::MDA), "");
    EXPECT_EQ(testing_support::Status(run), 1);
    EXPECT_EQ(run.Result().output, "No graphics card available\r\n" + testing_support::HELP_LINES);
}

// The simulated card is a VGA in every case, so the refusal follows from the display the switch
// names and the picture's depth, not from the hardware.
TEST(ViewerMain, DisplayThatCannotShowThePictureGivesStatusTwo) {
    struct Case {
        const char* tail;
        int bits;
    } cases[] = {{"/CGA", 8}, {"/CGA", 4}, {"/HER", 2}, {"/EGA", 8}};
    for (const Case& c : cases) {
        auto run = RunOnSim(BlankPicture(64, 8, c.bits), Display(DisplayKind::VGA), c.tail);
        EXPECT_EQ(testing_support::Status(run), 2) << c.tail << " with " << c.bits << " bits";
        EXPECT_EQ(run.Result().output, "Inappropriate video card.\r\n") << c.tail;
    }
}

TEST(ViewerMain, RefusalComesBeforeAnyModeChange) {
    auto run = RunOnSim(BlankPicture(64, 8, 8), Display(DisplayKind::VGA), "/CGA");
    // Other video calls are allowed here; only AH = 00h, the BIOS function that sets a mode, is
    // barred.
    for (const pcsim::Event& e : run.Machine().GetRecord().Interrupts(0x10))
        EXPECT_NE(e.in.ah(), 0x00) << "a mode was set before the refusal";
    EXPECT_EQ(run.Machine().GetAdapter().Mode(), 0x03);
}

TEST(ViewerMain, PictureDataOffsetIsComputedFromTheViewersEnd) {
    std::vector<uint8_t> file = BlankPicture(64, 8, 1);
    // The load image follows the 64-byte MZ header, so image offset 9 is file byte 73. The low
    // byte goes first, which makes the field 0x1234.
    file[64 + 9] = 0x34;  // the stored field, at image offset 0x0009, made wrong
    file[64 + 10] = 0x12;
    auto run = RunOnSim(file, Display(DisplayKind::VGA), "/VER");
    const uint8_t* image =
        run.Machine().Ram() + pcsim::Machine::Physical(run.Program().load_segment, 0);
    uint16_t field = static_cast<uint16_t>(image[9] | image[10] << 8);
    // The viewer's end is rounded up to a multiple of 16 before 512 is added: an end of 1000 would
    // give 1008, then 1520.
    EXPECT_EQ(field, ((viewer_stub_image_size + 15) & ~size_t{15}) + 512);
}

}  // namespace

namespace {

TEST(ViewerMain, KeyThatEndsTheWaitIsTheExitStatus) {
    pcsim::MachineConfig config = Display(DisplayKind::CGA);
    config.keys = {{'a', 0x1E, 1'000'000'000}};
    auto run = RunOnSim(BlankPicture(64, 8, 1), config, "/DIS");
    EXPECT_EQ(testing_support::Status(run), 'a');
    EXPECT_EQ(run.Machine().GetAdapter().Mode(), 0x06) << "/DIS keeps the graphics mode";
    // The same key ends this run too, so only the missing /DIS can explain the different final
    // mode.
    auto cga = RunOnSim(BlankPicture(64, 8, 1), config, "");
    EXPECT_EQ(cga.Machine().GetAdapter().Mode(), 0x03) << "text mode 03h is restored";
}

}  // namespace
