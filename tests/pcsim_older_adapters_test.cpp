// The CGA, the MDA and the Hercules card as programs reach them: memory windows, status bits,
// the Hercules configuration switch, the BIOS and the screens they show.
#include <gtest/gtest.h>

#include "pcsim/adapters/cga.hpp"
#include "pcsim/adapters/monochrome.hpp"
#include "pcsim/machine.hpp"

namespace {

using pcsim::DisplayKind;
using pcsim::Machine;
using pcsim::Rgb;

constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb CGA_LIT{0xFF, 0xFF, 0xFF};
constexpr Rgb HERCULES_LIT{0xFF, 0xFF, 0xFF};  // graphics: the monitor's full colour
constexpr Rgb HERCULES_TEXT_LIT{0xAA, 0xAA, 0xAA};  // text at normal intensity

pcsim::MachineConfig On(DisplayKind kind) {
    pcsim::MachineConfig config;
    config.display = kind;
    return config;
}

pcsim::Regs Bios(Machine& m, uint16_t ax) {
    pcsim::Regs r;
    r.ax = ax;
    m.Interrupt(0x10, r);
    return r;
}

// Which addresses each card decodes, and where its memory repeats.
TEST(OlderAdapters, MemoryWindows) {
    struct Case {
        DisplayKind kind;
        uint32_t written, mirror;  // a write at `written` reads back at `mirror`
        uint32_t outside;          // an address the card leaves floating
        const char* what;
    } cases[] = {
        {DisplayKind::CGA, 0xB8010, 0xBC010, 0xB0010, "16 KB at B8000, repeated up to BFFFF"},
        {DisplayKind::CGA, 0xBC020, 0xB8020, 0xA0020, "the repeat works both ways"},
        {DisplayKind::MDA, 0xB0010, 0xB1010, 0xB8010, "4 KB at B0000, repeated up to B7FFF"},
        {DisplayKind::HERCULES, 0xB7FF0, 0xB7FF0, 0xB8010,
         "64 KB, the upper 32 KB only with the switch"},
    };
    for (const Case& c : cases) {
        Machine m(On(c.kind));
        m.Write(c.written, 0x5A);
        EXPECT_EQ(m.Read(c.mirror), 0x5A) << c.what;
        m.Write(c.outside, 0x5A);
        EXPECT_EQ(m.Read(c.outside), 0xFF) << c.what;
    }
    Machine hercules(On(DisplayKind::HERCULES));
    hercules.Out(0x3BF, 0x03);  // allow graphics and the upper page
    hercules.Write(0xB8010, 0x5A);
    EXPECT_EQ(hercules.Read(0xB8010), 0x5A) << "the upper page decodes with bit 1 of 3BFh";
    EXPECT_EQ(hercules.Read(0xB0010), 0x20) << "and is memory of its own, not a repeat";
}

// Bit 3 of the CGA's status is the vertical retrace, at the end of its 59.94 Hz frame; bit 7
// of 3BAh is the Hercules vertical sync, which the MDA lacks.
TEST(OlderAdapters, StatusBitsFollowTheFrame) {
    struct Case {
        DisplayKind kind;
        uint16_t port;
        uint8_t bit;
        bool toggles;
    } cases[] = {
        {DisplayKind::CGA, 0x3DA, 0x08, true},
        {DisplayKind::HERCULES, 0x3BA, 0x80, true},
        {DisplayKind::MDA, 0x3BA, 0x80, false},
    };
    for (const Case& c : cases) {
        Machine m(On(c.kind));
        bool seen_set = false, seen_clear = false;
        for (int i = 0; i < 2000; ++i, m.Pass(20'000)) {
            (m.In(c.port) & c.bit ? seen_set : seen_clear) = true;
        }
        EXPECT_EQ(seen_set && seen_clear, c.toggles) << pcsim::DisplayName(c.kind);
        EXPECT_TRUE(seen_clear) << pcsim::DisplayName(c.kind);
    }
}

TEST(OlderAdapters, PortsTheCardsDecode) {
    struct Case {
        DisplayKind kind;
        uint16_t port;
        bool decoded;
    } cases[] = {
        {DisplayKind::CGA, 0x3D8, true},      {DisplayKind::CGA, 0x3B8, false},
        {DisplayKind::MDA, 0x3B8, true},      {DisplayKind::MDA, 0x3BF, false},
        {DisplayKind::HERCULES, 0x3BF, true}, {DisplayKind::HERCULES, 0x3D8, false},
    };
    for (const Case& c : cases) {
        Machine m(On(c.kind));
        EXPECT_EQ(m.GetAdapter().Out(c.port, 0x00), c.decoded)
            << pcsim::DisplayName(c.kind) << " port " << std::hex << c.port;
    }
}

// The Hercules card takes the graphics bit only with bit 0 of the configuration switch set,
// and the page 1 bit only with bit 1; the MDA never leaves text.
TEST(OlderAdapters, HerculesGraphicsNeedTheConfigurationSwitch) {
    struct Case {
        DisplayKind kind;
        uint8_t config_switch;
        uint8_t mode_control;  // written to 3B8h
        uint8_t kept;          // what the card holds
    } cases[] = {
        {DisplayKind::HERCULES, 0x00, 0x8A, 0x08}, {DisplayKind::HERCULES, 0x01, 0x8A, 0x0A},
        {DisplayKind::HERCULES, 0x02, 0x8A, 0x88}, {DisplayKind::HERCULES, 0x03, 0x8A, 0x8A},
        {DisplayKind::MDA, 0x03, 0x8A, 0x08},
    };
    for (const Case& c : cases) {
        Machine m(On(c.kind));
        m.Out(0x3BF, c.config_switch);
        m.Out(0x3B8, c.mode_control);
        auto& card = dynamic_cast<pcsim::Monochrome&>(m.GetAdapter());
        EXPECT_EQ(card.ModeControl(), c.kept)
            << pcsim::DisplayName(c.kind) << " switch " << int(c.config_switch);
    }
}

// The Hercules card's CRT controller registers 0-11 for 720 x 348 graphics, from its manual:
// 45 characters of 16 pixels by 87 rows of 4 scan lines.
constexpr uint8_t HERCULES_GRAPHICS_CRTC[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                                0x57, 0x57, 0x02, 0x03, 0x00, 0x00};

void ProgramCrtc(Machine& m, const uint8_t (&values)[12]) {
    for (uint8_t r = 0; r < 12; ++r) {
        m.Out(0x3B4, r);
        m.Out(0x3B5, values[r]);
    }
}

// The screens: the CGA's mode 06h with its even and odd lines 8 KB apart, the Hercules
// graphics page with its four interleaved banks, and page 1 from 32 KB on.
TEST(OlderAdapters, OneBitScreensFollowTheInterleave) {
    struct Pixel {
        uint32_t address;
        uint8_t bits;
        int x, y;
    };
    struct Case {
        DisplayKind kind;
        uint8_t mode_control;  // 0: set mode 06h through the BIOS
        int width, height;
        std::vector<Pixel> lit;
        Rgb colour;
    } cases[] = {
        {DisplayKind::CGA,
         0,
         640,
         200,
         {{0xB8000, 0x80, 0, 0},
          {0xBA000, 0x40, 1, 1},
          {0xB8050, 0x01, 7, 2},
          {0xBBEF0 + 79, 0x01, 639, 199}},
         CGA_LIT},
        {DisplayKind::HERCULES,
         0x0A,
         720,
         348,
         {{0xB0000, 0x80, 0, 0},
          {0xB2000, 0x80, 0, 1},
          {0xB6000, 0x80, 0, 3},
          {0xB005A, 0x80, 0, 4},
          {0xB7E3C + 89, 0x01, 719, 347}},
         HERCULES_LIT},
        {DisplayKind::HERCULES,
         0x8A,
         720,
         348,
         {{0xB8000, 0x80, 0, 0}, {0xBA05A, 0x01, 7, 5}},
         HERCULES_LIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pcsim::DisplayName(c.kind) + " mode control " +
                     std::to_string(c.mode_control));
        Machine m(On(c.kind));
        if (c.mode_control) {
            ProgramCrtc(m, HERCULES_GRAPHICS_CRTC);
            m.Out(0x3BF, 0x03);
            m.Out(0x3B8, c.mode_control);
            for (uint32_t at = 0xB0000; at < 0xC0000; ++at) m.Write(at, 0);
        } else {
            Bios(m, 0x0006);
        }
        for (const Pixel& p : c.lit) m.Write(p.address, p.bits);
        pcsim::Image screen = m.GetAdapter().Render();
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        size_t lit = 0;
        for (const Rgb& px : screen.pixels) lit += px == c.colour;
        EXPECT_EQ(lit, c.lit.size()) << "only the pixels written are lit";
        for (const Pixel& p : c.lit) EXPECT_EQ(screen.At(p.x, p.y), c.colour) << p.x << "," << p.y;
        for (const Rgb& px : screen.pixels) ASSERT_TRUE(px == c.colour || px == BLACK);
    }
    Machine off(On(DisplayKind::HERCULES));
    ProgramCrtc(off, HERCULES_GRAPHICS_CRTC);
    off.Out(0x3BF, 0x01);
    off.Out(0x3B8, 0x02);  // graphics, video off
    off.Write(0xB0000, 0xFF);
    pcsim::Image dark = off.GetAdapter().Render();
    EXPECT_EQ(dark, pcsim::Image(720, 348)) << "with video off the screen is black";
}

// The Hercules screen's shape comes from the CRT controller, not from a mode number: its
// characters per row (16 pixels in graphics), rows and scan lines per row. A graphics scan line
// s comes from 8 KB bank (s AND 3), and a row's bytes wrap within their bank.
TEST(OlderAdapters, HerculesScreenFollowsTheCrtController) {
    struct Case {
        const char* what;
        uint8_t mode_control;
        uint8_t displayed, rows, maximum_scan_line;  // registers 1, 6 and 9
        int width, height;
        uint32_t address;  // a byte lit in full,
        int x, y;          // and where its first pixel shows
        Rgb lit;
    } cases[] = {
        {"graphics, 40 x 75 rows of 4", 0x0A, 0x28, 0x4B, 0x03, 640, 300, 0xB6000 + 74 * 80 + 78,
         624, 299, HERCULES_LIT},
        {"graphics, 2 scan lines a row", 0x0A, 0x2D, 0x57, 0x01, 720, 174, 0xB2000 + 90, 0, 3,
         HERCULES_LIT},
        {"graphics, a row wrapping in its bank", 0x0A, 0x2D, 0x7F, 0x03, 720, 508, 0xB0000, 16,
         364, HERCULES_LIT},
        {"text, 8-line cells", 0x28, 0x50, 0x19, 0x07, 640, 200, 0xB0000 + 2 * 81, 8, 8,
         HERCULES_TEXT_LIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m(On(DisplayKind::HERCULES));
        uint8_t crtc[12];
        std::copy(std::begin(HERCULES_GRAPHICS_CRTC), std::end(HERCULES_GRAPHICS_CRTC), crtc);
        crtc[1] = c.displayed;
        crtc[6] = c.rows;
        crtc[9] = c.maximum_scan_line;
        ProgramCrtc(m, crtc);
        m.Out(0x3BF, 0x01);
        m.Out(0x3B8, c.mode_control);
        for (uint32_t at = 0xB0000; at < 0xB8000; ++at) m.Write(at, 0);
        m.Write(c.address, 0xFF);
        m.Write(c.address + 1, 0x07);  // a text cell's attribute; graphics: 3 more pixels
        pcsim::Image screen = m.GetAdapter().Render();
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.At(c.x, c.y), c.lit);
        EXPECT_EQ(screen.At(c.x + 7, c.y), c.lit);
        if (c.x > 0) {
            EXPECT_EQ(screen.At(c.x - 1, c.y), BLACK);
        }
        EXPECT_EQ(screen.At(c.x, c.y - 1), BLACK);
    }
}

// The BIOS of each card: the modes it sets and what function 0Fh reports.
TEST(OlderAdapters, BiosModes) {
    struct Case {
        DisplayKind kind;
        uint16_t set;       // AX of function 00h
        uint8_t mode;       // what 0Fh reports afterwards
        bool cleared;       // video memory cleared
        bool fault;         // a mode the card's BIOS lacks
        int width, height;  // the screen it shows
    } cases[] = {
        {DisplayKind::CGA, 0x0006, 0x06, true, false, 640, 200},
        {DisplayKind::CGA, 0x0086, 0x06, false, false, 640, 200},
        {DisplayKind::CGA, 0x0003, 0x03, true, false, 640, 200},
        {DisplayKind::CGA, 0x0004, 0x03, false, true, 640, 200},
        {DisplayKind::MDA, 0x0006, 0x07, true, false, 640, 350},
        {DisplayKind::HERCULES, 0x0003, 0x07, true, false, 640, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pcsim::DisplayName(c.kind) + " AX " + std::to_string(c.set));
        Machine m(On(c.kind));
        const uint32_t memory = c.kind == DisplayKind::CGA ? 0xB8000 : 0xB0000;
        m.Write(memory, 'Q');
        Bios(m, c.set);
        pcsim::Regs get = Bios(m, 0x0F00);
        EXPECT_EQ(get.al(), c.mode);
        EXPECT_EQ(get.ah(), 80) << "columns";
        EXPECT_EQ(m.Read(memory) != 'Q', c.cleared);
        EXPECT_EQ(m.GetRecord().Faults().size(), c.fault ? 1u : 0u);
        pcsim::Image screen = m.GetAdapter().Render();
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.height);
    }
}

// Text screens: a cell with a visible character shows its foreground colour, a blank one its
// background, in 8-line cells on the CGA and 14-line cells on the monochrome cards.
TEST(OlderAdapters, TextCells) {
    struct Case {
        DisplayKind kind;
        uint32_t cell;  // the second cell of the second row
        int cell_height;
        Rgb foreground;
    } cases[] = {
        {DisplayKind::CGA, 0xB8000 + 2 * 81, 8, {0xFF, 0xFF, 0x55}},
        {DisplayKind::MDA, 0xB0000 + 2 * 81, 14, {0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        Machine m(On(c.kind));
        m.Write(c.cell, 'A');
        m.Write(c.cell + 1, 0x0E);
        pcsim::Image screen = m.GetAdapter().Render();
        EXPECT_EQ(screen.At(8 + 3, c.cell_height + 3), c.foreground) << pcsim::DisplayName(c.kind);
        EXPECT_EQ(screen.At(3, c.cell_height + 3), BLACK) << pcsim::DisplayName(c.kind);
        EXPECT_EQ(screen.At(8 + 3, 3), BLACK) << pcsim::DisplayName(c.kind);
    }
}

}  // namespace
