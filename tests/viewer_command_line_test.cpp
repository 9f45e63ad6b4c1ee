// The command-line switches, each case with the fault it would catch.
#include <gtest/gtest.h>

#include <optional>

#include "control/command_line.hpp"
#include "control/texts.hpp"
#include "state.hpp"
#include "viewer_host_support.hpp"
#include "viewer_texts.hpp"

namespace {

using testing_support::BlankPicture;
using testing_support::Text;

// What is left after parsing. An empty status means that ParseCommandLine returned; a value means
// that it ended the program, which is different from a status of 0.
struct Parsed {
    ViewerState state;
    std::string output;
    std::optional<uint8_t> status;
};

// The picture's size is irrelevant here, but its bits per pixel are not: they decide whether a
// super VGA switch is kept or becomes plain VGA.
Parsed Parse(const std::string& tail, int bits) {
    testing_support::ViewerOnMachine v(pcsim::MachineConfig{}, BlankPicture(16, 4, bits), tail);
    Parsed parsed;
    // On the simulated PC, ending the program arrives as a Terminated exception. Catching it here
    // lets the state and the output be collected on both paths.
    try {
        ParseCommandLine();
    } catch (const pcsim::Terminated& t) {
        parsed.status = t.status;
    }
    // Copied out before v goes out of scope at the end of this function.
    parsed.state = v.State();
    parsed.output = v.Machine().Output();
    return parsed;
}

// A byte option that is switched on has all bits set, so the tests compare with 0xFF and not
// merely with non-zero.
constexpr uint8_t SET = 0xFF;

// One command tail and the complete options expected from it. The rows fill the fields by
// position, so a new field must be added to every row in the same place.
struct SwitchCase {
    const char* tail;
    int bits;
    DisplayCode display;
    uint8_t wide;
    // -1 is the untouched default and 0 means no wait, so "/W" and "/W0" give different results.
    int16_t wait;
    uint8_t stay;
    uint8_t fade;
    uint16_t key;
    const char* fault;
};

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

// Each row checks all the options, not just the one its switch names, so a switch that disturbs a
// neighbouring option fails too. Parsing must also return without writing anything.
TEST_P(SwitchTable, SetsOptions) {
    const SwitchCase& c = GetParam();
    Parsed p = Parse(c.tail, c.bits);
    EXPECT_FALSE(p.status) << c.fault;
    EXPECT_EQ(p.output, "") << c.fault;
    EXPECT_EQ(p.state.display_code, c.display) << c.fault;
    EXPECT_EQ(p.state.options.wide_table, c.wide) << c.fault;
    EXPECT_EQ(p.state.options.wait_seconds, c.wait) << c.fault;
    EXPECT_EQ(p.state.options.stay_in_graphics, c.stay) << c.fault;
    EXPECT_EQ(p.state.options.fade, c.fade) << c.fault;
    EXPECT_EQ(p.state.options.key_ends_wait, c.key) << c.fault;
}

// The rows fix a window of three characters after each slash. In "/W123" it holds W12, giving 12,
// and the 3 is left as text. In "/W5/CGA" it holds W5 and the next slash, so CGA is read as plain
// text and no display is chosen. "/?" hides its question mark the same way, so no help appears.
// Display switches overwrite one another, and the wide flag follows the last one.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTable,
    ::testing::Values(
        SwitchCase{"", 8, DISPLAY_NONE, 0, -1, 0, 0, 0, "empty tail must leave every default"},
        SwitchCase{"picture please", 8, DISPLAY_NONE, 0, -1, 0, 0, 0, "plain text is no switch"},
        SwitchCase{"/CGA", 1, DISPLAY_CGA, 0, -1, 0, 0, 0, "display switch"},
        SwitchCase{"/cga", 1, DISPLAY_CGA, 0, -1, 0, 0, 0, "lower case must fold"},
        SwitchCase{"/EGA", 4, DISPLAY_EGA, 0, -1, 0, 0, 0, "display switch"},
        SwitchCase{"/VGA", 8, DISPLAY_VGA, 0, -1, 0, 0, 0, "display switch"},
        SwitchCase{"/HER", 1, DISPLAY_HERCULES, 0, -1, 0, 0, 0, "display switch"},
        SwitchCase{"/PAR", 8, DISPLAY_PARADISE, SET, -1, 0, 0, 0,
                   "super VGA switch sets wide table"},
        SwitchCase{"/ATI", 8, DISPLAY_ATI, SET, -1, 0, 0, 0, "super VGA switch"},
        SwitchCase{"/TRI", 8, DISPLAY_TRIDENT, SET, -1, 0, 0, 0, "super VGA switch"},
        SwitchCase{"/TNG", 8, DISPLAY_TSENG, SET, -1, 0, 0, 0, "super VGA switch"},
        SwitchCase{"/OAK", 8, DISPLAY_OAK, SET, -1, 0, 0, 0, "super VGA switch"},
        SwitchCase{"/VSA", 8, DISPLAY_VESA, SET, -1, 0, 0, 0, "super VGA switch"},
        SwitchCase{"/PAR", 4, DISPLAY_VGA, 0, -1, 0, 0, 0, "4-bit picture must get plain VGA"},
        SwitchCase{"/vsa", 5, DISPLAY_VESA, SET, -1, 0, 0, 0, "5 bits per pixel counts as above 4"},
        SwitchCase{"/PAR /VGA", 8, DISPLAY_VGA, 0, -1, 0, 0, 0, "last display wins, flag cleared"},
        SwitchCase{"/VGA /PAR", 8, DISPLAY_PARADISE, SET, -1, 0, 0, 0,
                   "last display wins, flag set"},
        SwitchCase{"/DIS", 8, DISPLAY_NONE, 0, -1, SET, 0, 0, "stay in graphics"},
        SwitchCase{"/CGA/DIS", 1, DISPLAY_CGA, 0, -1, SET, 0, 0, "switches need no blanks"},
        SwitchCase{"x/CGA", 1, DISPLAY_CGA, 0, -1, 0, 0, 0, "a switch may follow text"},
        SwitchCase{"/Fad", 8, DISPLAY_NONE, 0, -1, 0, SET, 0, "mixed case must fold"},
        SwitchCase{"/KEY", 8, DISPLAY_NONE, 0, -1, 0, 0, 0xFFFF, "key option is a full word"},
        SwitchCase{"/W7", 8, DISPLAY_NONE, 0, 7, 0, 0, 0, "one digit"},
        SwitchCase{"/W07", 8, DISPLAY_NONE, 0, 7, 0, 0, 0, "leading zero"},
        SwitchCase{"/w05", 8, DISPLAY_NONE, 0, 5, 0, 0, 0, "lower-case w"},
        SwitchCase{"/W0", 8, DISPLAY_NONE, 0, 0, 0, 0, 0, "no wait"},
        SwitchCase{"/W00", 8, DISPLAY_NONE, 0, 0, 0, 0, 0, "no wait, two digits"},
        SwitchCase{"/W99", 8, DISPLAY_NONE, 0, 99, 0, 0, 0, "largest wait"},
        SwitchCase{"/W123", 8, DISPLAY_NONE, 0, 12, 0, 0, 0, "third digit is outside the window"},
        SwitchCase{"/W", 8, DISPLAY_NONE, 0, -1, 0, 0, 0, "/W at the end has no digit"},
        SwitchCase{"/Wx", 8, DISPLAY_NONE, 0, -1, 0, 0, 0, "/W without a digit changes nothing"},
        SwitchCase{"/W3 /Wx", 8, DISPLAY_NONE, 0, 3, 0, 0, 0, "/Wx must keep the earlier wait"},
        SwitchCase{"/W5/CGA", 1, DISPLAY_NONE, 0, 5, 0, 0, 0,
                   "the window of /W5 covers /CGA's slash"},
        SwitchCase{"/?", 8, DISPLAY_NONE, 0, -1, 0, 0, 0, "/? covers the ? and matches nothing"},
        SwitchCase{"/XYZ     /EGA", 4, DISPLAY_EGA, 0, -1, 0, 0, 0, "unknown switch is skipped"},
        SwitchCase{"/CG", 1, DISPLAY_NONE, 0, -1, 0, 0, 0, "/CG at the end must not match /CGA"},
        SwitchCase{"/CGA/FAD/KEY/W10/DIS", 1, DISPLAY_CGA, 0, 10, SET, SET, 0xFFFF,
                   "several switches in a row"}));

// Tails that end the program during parsing; help tells whether the help text must come before the
// version text.
struct EndingCase {
    const char* tail;
    bool help;
    const char* fault;
};

class EndingTable : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTable, WritesTextAndEndsWithZero) {
    const EndingCase& c = GetParam();
    Parsed p = Parse(c.tail, 8);
    // Asserted, not merely expected, because the next line dereferences the status.
    ASSERT_TRUE(p.status) << c.fault;
    EXPECT_EQ(*p.status, 0) << c.fault;
    // The version text closes both endings, so "?" expects help followed by version and "/VER"
    // expects version alone.
    std::string expected =
        (c.help ? testing_support::HELP_LINES : "") + testing_support::VERSION_LINES;
    EXPECT_EQ(p.output, expected) << c.fault;
}

// In "? /VER" the version text must appear once: reading on after the question mark would be the
// only reason to write it again. The rows with a switch in front show that earlier options do not
// hold back the ending.
INSTANTIATE_TEST_SUITE_P(Endings, EndingTable,
                         ::testing::Values(EndingCase{"/VER", false, "version text alone"},
                                           EndingCase{"/ver", false, "version switch folds case"},
                                           EndingCase{"?", true, "lone ? gives help, then version"},
                                           EndingCase{"/cga /VER", false,
                                                      "/VER after a display switch"},
                                           EndingCase{"/CGA ?", true, "? after a switch"},
                                           EndingCase{"? /VER", true, "nothing after ? is read"}));

// The viewer's own version text, line by line: the screen has 80 columns.
TEST(Texts, VersionIsTheUsersTextAndEveryLineFitsTheScreen) {
    const std::string version = Text(VERSION_TEXT);
    EXPECT_EQ(version, testing_support::VERSION_LINES);
    // Steps from line start to line start, the 2 skipping "\r\n". The text has to end with "\r\n",
    // so that the last step lands exactly on size() and stops the loop. The measured length leaves
    // out the line end, and a line of exactly 80 characters passes.
    for (size_t at = 0; at < version.size(); at = version.find("\r\n", at) + 2)
        EXPECT_LE(version.find("\r\n", at) - at, 80u) << "line at " << at;
}

}  // namespace
