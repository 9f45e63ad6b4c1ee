// Acceptance on the simulated PC: the screen at the key wait equals the screen the picture calls
// for, on every display and pixel format, and banked screens switch banks as the chips need.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "fault_pictures.hpp"
#include "format/rle.hpp"
#include "pcsim/adapters/monochrome.hpp"
#include "pcsim/config.hpp"
#include "sim_support.hpp"

namespace {

using testing_support::AsScannedBy;
using testing_support::ExpectedScreen;
using testing_support::ModeForDisplay;
using testing_support::RunOnSim;
using testing_support::SameScreen;

constexpr int RAW = 0;
constexpr int RLE = picture::COMPRESSION_RLE;
constexpr int ENTER_STATUS = 0x0D;  // the simulated PC presses Enter when the viewer waits
constexpr uint8_t TEXT_MODE = 0x03;
constexpr uint8_t MONOCHROME_TEXT_MODE = 0x07;

// A picture under test: its header and palette, its stored rows and the whole file.
struct Picture {
    format::PictureDescription pic;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> file;
};

// Colour 0 of every card: the screen the picture leaves shows it where the viewer loads the
// palette, in every mode's own way (EGA value 0x2B, DAC 16, 32, 48).
constexpr uint8_t BACKGROUND[3] = {0x40, 0x80, 0xC0};

// Each row holds the card's width of pixels; the header says `width`. Pixels past the width
// are drawn too, so a card wider than its header shows whether they reach the screen.
Picture FromCard(convert::IndexedPicture card, int width, int compression) {
    std::copy(std::begin(BACKGROUND), std::end(BACKGROUND), card.palette.begin());
    format::PictureDescription pic;
    pic.width = card.width;
    pic.height = card.height;
    pic.bits_per_pixel = card.bits_per_pixel;
    pic.bytes_per_row = picture::BytesPerRow(card.width, card.bits_per_pixel);
    pic.compression = compression;
    pic.palette = card.palette;
    pic.signature = "screen test";
    Picture p;
    p.rows = format::EncodeRows(pic, card.indices);
    pic.width = width;
    p.pic = pic;
    p.file = format::BuildPictureExecutable(testing_support::Stub(), p.pic, p.rows);
    return p;
}

pcsim::MachineConfig MachineFor(const std::string& display) {
    std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(display);
    if (!config) throw std::invalid_argument("no simulated display " + display);
    return *config;
}

// Runs the picture and checks that the run ended normally.
host::ViewerRun RunToTheEnd(const Picture& p, const pcsim::MachineConfig& config,
                            const std::string& tail) {
    host::ViewerRun run = RunOnSim(p.file, config, tail);
    EXPECT_EQ(testing_support::Status(run), ENTER_STATUS)
        << run.Result().output << run.Result().stuck;
    const bool monochrome =
        config.display == pcsim::DisplayKind::HERCULES || config.display == pcsim::DisplayKind::MDA;
    EXPECT_EQ(run.Machine().GetAdapter().Mode(), monochrome ? MONOCHROME_TEXT_MODE : TEXT_MODE)
        << "the viewer leaves in text mode";
    EXPECT_TRUE(run.Machine().GetRecord().Faults().empty())
        << "first fault: " << run.Machine().GetRecord().Faults().front();
    return run;
}

pcsim::Image Shown(const host::ViewerRun& run) {
    const pcsim::Image* screen = testing_support::ScreenAtWait(run);
    return screen ? *screen : pcsim::Image{};
}

// The screen at the wait of a normal run.
pcsim::Image ScreenAtWait(const Picture& p, const pcsim::MachineConfig& config,
                          const std::string& tail) {
    return Shown(RunToTheEnd(p, config, tail));
}

// --- Every display and pixel format ------------------------------------------------------

struct ScreenCase {
    std::string display;    // the machine's, as pcsim::ConfigForDisplay names it
    std::string tail;       // the switch that forces the display the viewer draws for
    std::string drawn_for;  // that display
    int bits;
    int width, height;  // the picture's header
    int stored_width;   // pixels each row holds, the width or not
    int compression;
};

std::string CaseName(const ScreenCase& c) {
    std::string name = c.display;
    if (c.drawn_for != c.display) name += "_as_" + c.drawn_for;
    name += "_" + std::to_string(c.bits) + "bpp_" + std::to_string(c.width) + "x" +
            std::to_string(c.height);
    if (c.stored_width != c.width) name += "_rows" + std::to_string(c.stored_width);
    return name + (c.compression == RLE ? "_rle" : "_raw");
}

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << CaseName(c); }

std::vector<ScreenCase> AllCases() {
    struct Size {
        int width, height, stored_width;
    };
    struct Display {
        const char* name;
        const char* tail;
        const char* drawn_for;
        std::vector<int> bits;
        std::vector<Size> own_sizes = {};  // besides those of every display
    };
    const Display displays[] = {
        {"cga", "/CGA", "cga", {1}},
        // The whole 720 x 348 screen, and a picture wider and taller than it.
        {"hercules", "/HER", "hercules", {1}, {{720, 348, 720}, {800, 400, 800}}},
        {"ega", "/EGA", "ega", {1, 2, 3, 4}},
        {"vga", "/VGA", "vga", {1, 2, 3, 4, 8}},
        {"paradise", "/PAR", "paradise", {8}},
        {"ati", "/ATI", "ati", {8}},
        {"trident", "/TRI", "trident", {8}},
        {"tseng", "/TNG", "tseng", {8}},
        {"oak", "/OAK", "oak", {8}},
        {"vesa", "/VSA", "vesa", {8}},
        // The EGA and VGA BIOSes keep the CGA's modes: /CGA sets mode 06h on them too.
        {"ega", "/CGA", "cga", {1}},
        {"vga", "/CGA", "cga", {1}},
    };
    // Wider and taller than every screen; wider but short, so that what an uncut row would
    // leave at the start of the next line shows below the picture; exactly the largest;
    // small; one past 320 x 200 with rows that hold 7 pixels past the width (the rest of the
    // last byte of 1- to 4-bit rows).
    const Size sizes[] = {
        {700, 500, 700}, {700, 60, 700}, {640, 480, 640}, {100, 60, 100}, {321, 201, 328}};
    // Monochrome and one-byte-per-pixel rows have a length of their own: much longer than the
    // width (past the screen's edge), or shorter (the row ends before the width does).
    const Size row_lengths[] = {{100, 60, 720}, {640, 100, 320}};
    std::vector<ScreenCase> cases;
    for (const Display& d : displays) {
        std::vector<Size> display_sizes(std::begin(sizes), std::end(sizes));
        display_sizes.insert(display_sizes.end(), d.own_sizes.begin(), d.own_sizes.end());
        for (int bits : d.bits) {
            for (int compression : {RAW, RLE}) {
                for (const Size& s : display_sizes)
                    cases.push_back({d.name, d.tail, d.drawn_for, bits, s.width, s.height,
                                     s.stored_width, compression});
                if (bits != 1 && bits != 8) continue;
                for (const Size& s : row_lengths)
                    cases.push_back({d.name, d.tail, d.drawn_for, bits, s.width, s.height,
                                     s.stored_width, compression});
            }
        }
    }
    return cases;
}

class ScreenAtTheWait : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenAtTheWait, IsThePicture) {
    const ScreenCase& c = GetParam();
    const Picture p =
        FromCard(convert::MakeTestCard(c.stored_width, c.height, c.bits), c.width, c.compression);
    const pcsim::Image screen = ScreenAtWait(p, MachineFor(c.display), c.tail);
    const auto mode = ModeForDisplay(c.drawn_for, c.bits);
    const pcsim::Image expected = AsScannedBy(c.display, mode, ExpectedScreen(p.pic, p.rows, mode));
    EXPECT_TRUE(SameScreen(screen, expected)) << ModeName(mode);
}

INSTANTIATE_TEST_SUITE_P(AllDisplays, ScreenAtTheWait, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

// --- Bank switching ----------------------------------------------------------------------

constexpr uint16_t VBE_SET_WINDOW = 0x4F05;
constexpr uint8_t VIDEO_BIOS = 0x10;
constexpr uint8_t KEYBOARD_BIOS = 0x16;
constexpr uint32_t ATI_PORT_IN_ROM = 0xC0010;  // C000:0010: the ATI extended register port

// The events of the drawing: after the first video BIOS call, before the key wait.
std::vector<pcsim::Event> DrawingEvents(const pcsim::Record& record) {
    std::vector<pcsim::Event> events;
    bool mode_set = false;
    for (const pcsim::Event& e : record.Events()) {
        if (e.kind == pcsim::EventKind::INTERRUPT && e.port == KEYBOARD_BIOS) break;
        if (e.kind == pcsim::EventKind::INTERRUPT && e.port == VIDEO_BIOS) mode_set = true;
        if (mode_set) events.push_back(e);
    }
    return events;
}

// Values written to one register behind an index/data port pair, whether as one word access
// (index in the low byte) or as an index byte followed by a data byte.
std::vector<uint8_t> IndexedWrites(const std::vector<pcsim::Event>& events, uint16_t index_port,
                                   uint8_t index) {
    std::vector<uint8_t> values;
    std::optional<uint8_t> selected;
    for (const pcsim::Event& e : events) {
        if (e.kind == pcsim::EventKind::PORT_OUT_WORD && e.port == index_port) {
            selected = static_cast<uint8_t>(e.value);
            if (*selected == index) values.push_back(static_cast<uint8_t>(e.value >> 8));
        } else if (e.kind == pcsim::EventKind::PORT_OUT && e.port == index_port) {
            selected = static_cast<uint8_t>(e.value);
        } else if (e.kind == pcsim::EventKind::PORT_OUT && e.port == index_port + 1 &&
                   selected == index) {
            values.push_back(static_cast<uint8_t>(e.value));
        }
    }
    return values;
}

std::vector<uint8_t> PortWrites(const std::vector<pcsim::Event>& events, uint16_t port) {
    std::vector<uint8_t> values;
    for (const pcsim::Event& e : events)
        if (e.kind == pcsim::EventKind::PORT_OUT && e.port == port)
            values.push_back(static_cast<uint8_t>(e.value));
    return values;
}

// Each chip's bank register, and the 64 KB bank that a value written to it selects:
// ((value >> shift) & 0x0F) ^ inverted.
struct Chip {
    const char* display;
    const char* tail;
    uint16_t port;                 // the index port, or the register's own port
    std::optional<uint8_t> index;  // none: a register with a port of its own
    int shift;
    uint8_t inverted;
};

constexpr uint16_t ATI_PORT_FROM_ROM = 0;  // the port is the word at C000:0010

const Chip CHIPS[] = {
    {"paradise", "/PAR", 0x3CE, 0x09, 4, 0x00},         // PR0A: the window base in 4 KB units
    {"ati", "/ATI", ATI_PORT_FROM_ROM, 0xB2, 1, 0x00},  // the bank in bits 1-4
    {"trident", "/TRI", 0x3C4, 0x0E, 0, 0x02},          // new mode: bit 1 inverted
    {"tseng", "/TNG", 0x3CD, std::nullopt, 0, 0x00},    // segment select: write bank in bits 0-3
    {"oak", "/OAK", 0x3DE, 0x11, 0, 0x00},              // write bank in bits 0-3
};

// The banks the viewer selected while drawing, in order.
std::vector<int> BanksProgrammed(const Chip& chip, pcsim::Machine& machine) {
    uint16_t port = chip.port;
    if (port == ATI_PORT_FROM_ROM)
        port = static_cast<uint16_t>(machine.Read(ATI_PORT_IN_ROM) |
                                     machine.Read(ATI_PORT_IN_ROM + 1) << 8);
    const std::vector<pcsim::Event> drawing = DrawingEvents(machine.GetRecord());
    const std::vector<uint8_t> values =
        chip.index ? IndexedWrites(drawing, port, *chip.index) : PortWrites(drawing, port);
    std::vector<int> banks;
    for (uint8_t v : values) banks.push_back(((v >> chip.shift) & 0x0F) ^ chip.inverted);
    return banks;
}

// 480 lines of 640 bytes fill banks 0 to 4; the viewer selects each once, in order.
TEST(BankSwitching, EachChipIsProgrammedOncePerBank) {
    const std::vector<int> every_bank = {0, 1, 2, 3, 4};
    for (int compression : {RAW, RLE}) {
        const Picture p = FromCard(convert::MakeTestCard(640, 480, 8), 640, compression);
        for (const Chip& chip : CHIPS) {
            SCOPED_TRACE(std::string(chip.display) +
                         (compression == RLE ? " run-length coded" : " raw"));
            host::ViewerRun run = RunToTheEnd(p, MachineFor(chip.display), chip.tail);
            const pcsim::Image screen = Shown(run);
            EXPECT_EQ(BanksProgrammed(chip, run.Machine()), every_bank);
            EXPECT_TRUE(SameScreen(
                screen, ExpectedScreen(p.pic, p.rows, testing_support::ScreenMode::SUPER_VGA_640)));
        }
    }
}

// The VESA window moves in granularity units: with 4 KB, bank n is window position 16n. With
// 1024 bytes a scan line, 480 lines take eight banks.
TEST(BankSwitching, VesaWindowPositionsThroughTheWindowFunctionAndThroughTheBios) {
    struct Case {
        uint16_t granularity_kb;
        bool window_function;
        uint16_t bytes_per_scan_line;
        std::vector<uint16_t> positions;
    } cases[] = {
        {64, true, 640, {0x00, 0x01, 0x02, 0x03, 0x04}},
        {4, true, 640, {0x00, 0x10, 0x20, 0x30, 0x40}},
        {4, false, 640, {0x00, 0x10, 0x20, 0x30, 0x40}},
        {64, true, 1024, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
    };
    const Picture p = FromCard(convert::MakeTestCard(640, 480, 8), 640, RAW);
    for (const Case& c : cases) {
        SCOPED_TRACE("granularity " + std::to_string(c.granularity_kb) + " KB, " +
                     (c.window_function ? "window function, " : "function 4F05h, ") +
                     std::to_string(c.bytes_per_scan_line) + " bytes a line");
        pcsim::MachineConfig config = MachineFor("vesa");
        config.vesa->granularity_kb = c.granularity_kb;
        config.vesa->window_function = c.window_function;
        config.vesa->bytes_per_scan_line = c.bytes_per_scan_line;
        host::ViewerRun run = RunToTheEnd(p, config, "/VSA");
        const pcsim::Image screen = Shown(run);

        std::vector<uint16_t> by_function, by_bios;
        for (const pcsim::Event& e : DrawingEvents(run.Machine().GetRecord())) {
            const bool window_a = e.in.bx == 0x0000;  // BH 0: set the window; BL 0: window A
            if (e.kind == pcsim::EventKind::FAR_CALL && window_a) by_function.push_back(e.in.dx);
            if (e.kind == pcsim::EventKind::INTERRUPT && e.port == VIDEO_BIOS &&
                e.in.ax == VBE_SET_WINDOW && window_a)
                by_bios.push_back(e.in.dx);
        }
        EXPECT_EQ(c.window_function ? by_function : by_bios, c.positions);
        EXPECT_TRUE((c.window_function ? by_bios : by_function).empty());
        EXPECT_TRUE(SameScreen(
            screen, ExpectedScreen(p.pic, p.rows, testing_support::ScreenMode::SUPER_VGA_640)));
    }
}

// A VESA BIOS that reports 0 bytes a scan line puts every line at the window's start: each row
// is drawn over the one before, and the simulated card, which shows its lines that far apart,
// shows the last row on every line. Raw and run-length coded, the run ends normally.
TEST(BankSwitching, VesaScanLinesOfNoBytesAllShowTheLastRow) {
    const convert::IndexedPicture card = convert::MakeTestCard(640, 480, 8);
    convert::IndexedPicture last_row_everywhere = card;
    for (int y = 0; y < card.height; ++y)
        std::copy(card.indices.end() - card.width, card.indices.end(),
                  last_row_everywhere.indices.begin() + static_cast<long>(y) * card.width);
    for (const int compression : {RAW, RLE}) {
        SCOPED_TRACE(compression == RAW ? "raw" : "run-length coded");
        pcsim::MachineConfig config = MachineFor("vesa");
        config.vesa->bytes_per_scan_line = 0;
        const pcsim::Image screen = ScreenAtWait(FromCard(card, 640, compression), config, "/VSA");
        const Picture expected = FromCard(last_row_everywhere, 640, RAW);
        EXPECT_TRUE(SameScreen(screen, ExpectedScreen(expected.pic, expected.rows,
                                                      testing_support::ScreenMode::SUPER_VGA_640)));
    }
}

// A run whose bytes straddle a 64 KB boundary: the line's store moves to the next bank in the
// middle of the run. At 640 bytes a line, lines 102, 204, 307 and 409 cross a boundary.
TEST(BankSwitching, RunAcrossABankBoundaryIsDrawnWhole) {
    constexpr int WIDTH = 640;
    constexpr uint8_t RUN_VALUE = 0x5A;  // neither of the card's bank-line colours
    convert::IndexedPicture card = convert::MakeTestCard(WIDTH, 480, 8);
    size_t crossing_lines = 0;
    for (int y = 0; y < card.height; ++y) {
        const long first = static_cast<long>(y) * WIDTH;
        const long boundary = (first / 0x10000 + 1) * 0x10000;
        if (boundary >= first + WIDTH) continue;
        // 31 pixels before the boundary and 32 from it: x 225 to 287 on line 102.
        const size_t start =
            static_cast<size_t>(y) * WIDTH + static_cast<size_t>(boundary - first) - 31;
        std::fill_n(card.indices.begin() + static_cast<long>(start), format::MAX_RUN, RUN_VALUE);
        ++crossing_lines;
    }
    ASSERT_EQ(crossing_lines, 4u);
    const Picture p = FromCard(card, WIDTH, RLE);

    // The coded rows hold each such stretch as a single full-length run.
    size_t runs = 0;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        if ((p.rows[i] & format::RUN_FLAG) != format::RUN_FLAG) continue;
        if ((p.rows[i] & format::RUN_COUNT_MASK) == format::MAX_RUN && p.rows[i + 1] == RUN_VALUE)
            ++runs;
        ++i;  // the run's value
    }
    ASSERT_EQ(runs, crossing_lines);

    const pcsim::Image expected =
        ExpectedScreen(p.pic, p.rows, testing_support::ScreenMode::SUPER_VGA_640);
    for (const Chip& chip : CHIPS) {
        SCOPED_TRACE(chip.display);
        EXPECT_TRUE(SameScreen(ScreenAtWait(p, MachineFor(chip.display), chip.tail), expected));
    }
    SCOPED_TRACE("vesa");
    EXPECT_TRUE(SameScreen(ScreenAtWait(p, MachineFor("vesa"), "/VSA"), expected));
}

// --- Faults once found -------------------------------------------------------------------

// A last run that passes the end of a 32,767-byte unit is cut there: the next row starts after
// it. A signed 16-bit count of produced bytes wrapped negative here and read on into the rows
// below, so that 191 of the 200 lines showed the wrong bytes.
TEST(Faults, RunPassingTheLargestUnitEndsItsRow) {
    const testing_support::FaultPicture f = testing_support::RunPassingTheLargestUnit();
    const Picture p{f.pic, f.rows, f.file};
    const pcsim::Image expected =
        ExpectedScreen(p.pic, p.rows, testing_support::ScreenMode::VGA_13);
    EXPECT_TRUE(SameScreen(ScreenAtWait(p, MachineFor("vga"), "/VGA"), expected));
}

// A VESA mode of fewer than 480 lines shows the picture's first lines and nothing else: rows
// past the mode's last line once went to bank 0, offset 0, over the top line.
TEST(Faults, VesaModeOfFewerLinesShowsTheTopOfThePicture) {
    const Picture p = FromCard(convert::MakeTestCard(640, 480, 8), 640, RAW);
    for (uint16_t lines : {200, 479}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        pcsim::MachineConfig config = MachineFor("vesa");
        config.vesa->y_resolution = lines;
        const pcsim::Image screen = ScreenAtWait(p, config, "/VSA");
        format::PictureDescription top = p.pic;
        top.height = lines;
        const pcsim::Image full =
            ExpectedScreen(top, p.rows, testing_support::ScreenMode::SUPER_VGA_640);
        pcsim::Image expected(full.width, std::min<int>(screen.height, full.height));
        std::copy_n(full.pixels.begin(), expected.pixels.size(), expected.pixels.begin());
        EXPECT_TRUE(SameScreen(screen, expected));
    }
}

// A VESA BIOS that refuses mode 101h: the viewer says so and ends while the screen is still in
// text mode, its colours untouched.
TEST(Faults, VesaModeSetRefusedEndsInTextMode) {
    pcsim::MachineConfig config = MachineFor("vesa");
    config.vesa->modes = {0x100};
    const Picture p = FromCard(convert::MakeTestCard(640, 480, 8), 640, RAW);
    host::ViewerRun run = RunOnSim(p.file, config, "/VSA");
    EXPECT_EQ(testing_support::Status(run), 2);
    EXPECT_EQ(run.Result().output, "Inappropriate video card.\r\n");
    EXPECT_EQ(run.Machine().GetAdapter().Mode(), TEXT_MODE);
    EXPECT_FALSE(testing_support::ScreenAtWait(run)) << "the viewer must not wait";
    pcsim::Machine untouched(config);
    EXPECT_TRUE(SameScreen(run.Machine().GetAdapter().Render(), untouched.GetAdapter().Render()));
    for (const pcsim::Event& e : run.Machine().GetRecord().Events())
        EXPECT_FALSE(e.kind == pcsim::EventKind::PORT_OUT && e.port == 0x3C9)
            << "no colour may be loaded";
}

// A VGA switch on a monochrome card: no VGA answers at 0x3CC or 0x3DA, so the status port
// reads 0xFF, a retrace that never ends. The wait for its end gives up, the run goes on to the
// key wait, and the monochrome screen shows what it showed before.
TEST(Faults, VgaSwitchOnAMonochromeCardDoesNotHang) {
    const Picture p = FromCard(convert::MakeTestCard(64, 40, 8), 64, RAW);
    for (const char* display : {"mda", "hercules"}) {
        for (const char* tail : {"/VGA", "/PAR"}) {
            SCOPED_TRACE(std::string(display) + " " + tail);
            pcsim::Machine untouched(MachineFor(display));
            host::ViewerRun run = RunOnSim(p.file, MachineFor(display), tail);
            EXPECT_EQ(testing_support::Status(run), ENTER_STATUS) << run.Result().stuck;
            ASSERT_TRUE(testing_support::ScreenAtWait(run));
            EXPECT_TRUE(
                SameScreen(*testing_support::ScreenAtWait(run), untouched.GetAdapter().Render()));
        }
    }
}

// --- The Hercules card -------------------------------------------------------------------

// Found without a switch, the card shows the picture. At the end it is back in text, its
// screen blank, as the BIOS's mode 7 leaves it; with /DIS it still shows the picture.
TEST(Hercules, DetectedCardDrawsThenReturnsToText) {
    const Picture p = FromCard(convert::MakeTestCard(720, 348, 1), 720, RLE);
    const pcsim::Image picture =
        ExpectedScreen(p.pic, p.rows, testing_support::ScreenMode::HERCULES_720);
    struct Case {
        const char* tail;
        bool keeps_graphics;
        uint8_t mode_control;  // what the card holds at the end
    } cases[] = {{"", false, 0x29}, {"/DIS", true, 0x0A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("tail '") + c.tail + "'");
        host::ViewerRun run = RunOnSim(p.file, MachineFor("hercules"), c.tail);
        EXPECT_EQ(testing_support::Status(run), ENTER_STATUS) << run.Result().stuck;
        ASSERT_TRUE(testing_support::ScreenAtWait(run));
        EXPECT_TRUE(SameScreen(*testing_support::ScreenAtWait(run), picture));
        EXPECT_TRUE(SameScreen(run.Machine().GetAdapter().Render(),
                               c.keeps_graphics ? picture : pcsim::Image(640, 350)));
        auto& card = dynamic_cast<pcsim::Monochrome&>(run.Machine().GetAdapter());
        EXPECT_EQ(card.ModeControl(), c.mode_control);
        EXPECT_TRUE(run.Machine().GetRecord().Faults().empty());
    }
}

}  // namespace
