// Screen geometry: line tables and the VESA granularity shift, computed from the hardware's rules.
#include <gtest/gtest.h>

#include "modes/mode_set.hpp"
#include "viewer_host_support.hpp"

namespace {

using testing_support::ViewerOnMachine;

// Stores a word low byte first, the order in which VBE lays out its mode information; `at` is a
// byte offset into that block.
void PutModeInfoWord(uint16_t at, uint16_t value) {
    Scratch().vbe_mode_info[at] = static_cast<uint8_t>(value);
    Scratch().vbe_mode_info[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Where mode setting put line n of the screen.
WideLine Line(const ViewerState& state, uint16_t n) { return LineStart(state.lines, n); }

TEST(LineTable, CgaLinesInterleaveByEightKilobytes) {
    ViewerOnMachine v(testing_support::Display(pcsim::DisplayKind::CGA),
                      testing_support::BlankPicture(16, 4, 1));
    // The display code must be in place before SetGraphicsMode, which accepts or refuses by it and
    // the picture's depth.
    Viewer().display_code = DISPLAY_CGA;
    ASSERT_TRUE(SetGraphicsMode());
    for (uint16_t n = 0; n < 200; ++n) {
        const WideLine line = Line(Viewer(), n);
        ASSERT_EQ(line.offset, (n / 2) * 80 + (n % 2) * 0x2000) << "line " << n;
        ASSERT_EQ(line.bank | line.crossing, 0) << "an unbanked line, " << n;
    }
    EXPECT_EQ(Line(Viewer(), 199).offset, 0x3EF0);
}

// A chip's 640 x 480 x 256 mode, set through the viewer's own mode setting: the viewer's
// variables afterwards.
ViewerState SetChipsetMode() {
    ViewerOnMachine v(testing_support::Display(pcsim::DisplayKind::TSENG),
                      testing_support::BlankPicture(16, 4, 8));
    Viewer().display_code = DISPLAY_TSENG;
    // This is EXPECT rather than ASSERT because a fatal gtest assertion can only stand in a
    // function that returns void.
    EXPECT_TRUE(SetGraphicsMode());
    // The state is returned by value, since the run that owns it ends together with v.
    return v.State();
}

TEST(LineTable, ChipsetLinesFlagExactlyThoseThatCrossABank) {
    const ViewerState state = SetChipsetMode();
    EXPECT_EQ(state.geometry.height, 480);
    for (uint32_t n = 0; n < 480; ++n) {
        uint32_t start = n * 640;
        const WideLine line = Line(state, static_cast<uint16_t>(n));
        ASSERT_EQ(line.offset, start & 0xFFFF) << n;
        ASSERT_EQ(line.bank, start >> 16) << n;
        bool crosses = (start >> 16) != ((start + 639) >> 16);
        ASSERT_EQ(line.crossing != 0, crosses) << "line " << n;
        if (crosses) {
            ASSERT_EQ(line.crossing, 0xFF);
        }
    }
    EXPECT_EQ(Line(state, 102).offset, 0xFF00);
    EXPECT_EQ(Line(state, 103).offset, 0x0180);
    EXPECT_EQ(Line(state, 479).offset, 0xAD80);
    EXPECT_EQ(Line(state, 479).bank, 4);
}

// VESA mode 101h as the BIOS describes it, set through the viewer's own mode setting: the
// viewer's variables afterwards.
ViewerState SetVesaMode(pcsim::VesaConfig vesa) {
    pcsim::MachineConfig config;
    config.vesa = vesa;
    ViewerOnMachine v(config);
    Viewer().display_code = DISPLAY_VESA;
    EXPECT_TRUE(SetGraphicsMode());
    return v.State();
}

TEST(LineTable, VesaTableAtStride640MatchesTheChipsetTableWithItsOwnFlag) {
    const ViewerState vesa = SetVesaMode(pcsim::VesaConfig{});
    const ViewerState chipset = SetChipsetMode();
    for (uint16_t n = 0; n < 480; ++n) {
        const WideLine v = Line(vesa, n), c = Line(chipset, n);
        ASSERT_EQ(v.offset, c.offset) << n;
        ASSERT_EQ(v.bank, c.bank) << n;
        ASSERT_EQ(v.crossing, c.crossing ? 0x10 : 0) << n;
    }
}

// Lines past the screen's last are never drawn: the screen's height stops where the mode's
// lines do.
TEST(LineTable, VesaLinesFollowTheModesStrideAndStopAtTheTablesEnd) {
    struct Case {
        uint16_t bytes_per_line, lines;
        // The number of lines expected to be usable: the mode's own count, capped at 480. With 0
        // lines the loop below checks nothing, and only the height comparison counts.
        int built;
    } cases[] = {{1024, 480, 480},
                 {640, 600, 480},
                 {640, 400, 400},
                 {2048, 0, 0},
                 // line 150 starts exactly at 0xFFFE - 434: flagged, though it ends two bytes
                 // before the window's end
                 {434, 480, 480}};
    for (const Case& c : cases) {
        pcsim::VesaConfig vesa;
        vesa.bytes_per_scan_line = c.bytes_per_line;
        vesa.y_resolution = c.lines;
        const ViewerState state = SetVesaMode(vesa);
        for (int n = 0; n < c.built; ++n) {
            uint32_t start = static_cast<uint32_t>(n) * c.bytes_per_line;
            const WideLine line = Line(state, static_cast<uint16_t>(n));
            ASSERT_EQ(line.offset, start & 0xFFFF) << n;
            ASSERT_EQ(line.bank, start >> 16) << n;
            // Flagged when the stride-long span reaches past 0xFFFE - stride.
            ASSERT_EQ(line.crossing != 0, (start & 0xFFFF) >= 0xFFFEu - c.bytes_per_line) << n;
        }
        EXPECT_EQ(state.geometry.height, c.built) << "no row may be drawn past the last line";
    }
}

TEST(ModeSetting, VesaControllerFailureRefusesBeforeAnyModeChange) {
    for (bool bios_present : {true, false}) {
        pcsim::MachineConfig config;
        if (bios_present) {
            config.vesa = pcsim::VesaConfig{};
            // AL = 4Fh says the function is supported and AH = 01h that the call failed, so the
            // viewer has to look at AH as well.
            config.vesa->status = 0x014F;
        }
        auto run =
            testing_support::RunOnSim(testing_support::BlankPicture(640, 480, 8), config, "/VSA");
        EXPECT_EQ(testing_support::Status(run), 2)
            << (bios_present ? "4F00h failing" : "no VESA BIOS");
        EXPECT_EQ(run.Result().output, "Inappropriate video card.\r\n");
        for (const pcsim::Event& e : run.Machine().GetRecord().Interrupts(0x10))
            EXPECT_EQ(e.in.ax, 0x4F00) << "only the controller information may be asked for";
    }
}

// The shift is the base-2 logarithm of window size over granularity: 64 / 4 = 16 gives 4. A
// granularity of 0 gives 0 instead of a division by zero, and so does 48 / 16 = 3, which is no
// power of two.
TEST(GranularityShift, FollowsTheWindowToGranularityRatio) {
    struct Case {
        uint16_t size, granularity, shift;
    } cases[] = {{64, 64, 0}, {64, 4, 4},  {64, 16, 2}, {64, 1, 6},
                 {64, 0, 0},  {64, 32, 1}, {48, 16, 0}};
    ViewerOnMachine v(pcsim::MachineConfig{});
    for (const Case& c : cases) {
        // Both words are rewritten for each case, so one run can serve them all; offset 4 holds
        // the granularity and offset 6 the window size, both in KB.
        PutModeInfoWord(0x04, c.granularity);
        PutModeInfoWord(0x06, c.size);
        EXPECT_EQ(GranularityShift(), c.shift)
            << c.size << " KB window, " << c.granularity << " KB steps";
    }
}

TEST(ModeSetting, RefusedFormatsChangeNothing) {
    struct Case {
        pcsim::DisplayKind kind;
        DisplayCode display;
        int bits;
    } cases[] = {{pcsim::DisplayKind::CGA, DISPLAY_CGA, 4},
                 {pcsim::DisplayKind::CGA, DISPLAY_CGA, 8},
                 {pcsim::DisplayKind::HERCULES, DISPLAY_HERCULES, 8},
                 {pcsim::DisplayKind::EGA, DISPLAY_EGA, 8},
                 {pcsim::DisplayKind::VGA, 0x55, 8}};
    for (const Case& c : cases) {
        // A new run for each case starts with an empty record and fresh variables, so a call or a
        // height left by an earlier case cannot affect the checks.
        ViewerOnMachine v(testing_support::Display(c.kind),
                          testing_support::BlankPicture(16, 4, c.bits));
        Viewer().display_code = c.display;
        EXPECT_FALSE(SetGraphicsMode()) << c.display << " with " << c.bits << " bits";
        EXPECT_TRUE(v.Record().Interrupts(0x10).empty())
            << "a refusal must come before any BIOS call";
        EXPECT_EQ(Viewer().geometry.height, 0);
    }
}

}  // namespace
