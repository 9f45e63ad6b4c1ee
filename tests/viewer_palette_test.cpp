// Palette loading: the BIOS calls of the 16-colour modes and the DAC sequence of the 256-colour
// ones.
#include <gtest/gtest.h>

#include "palette/palette.hpp"
#include "picture/header.hpp"
#include "viewer_host_support.hpp"

namespace {

using pcsim::EventKind;
using testing_support::ViewerOnMachine;

// A 4-bit picture whose palette entry i is (r, g, b) from the table.
std::vector<uint8_t> PaletteFile(const std::vector<std::array<uint8_t, 3>>& colours, int bits = 4) {
    format::PictureDescription pic = testing_support::Described(16, 2, bits);
    for (size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c) pic.palette[i * 3 + c] = colours[i][c];
    std::vector<uint8_t> indices(32, 0);
    return format::BuildPictureExecutable(testing_support::Stub(), pic,
                                          format::EncodeRows(pic, indices));
}

TEST(SixteenColourPalette, EgaThresholdsGiveRgbRGB) {
    // Each component on both sides of the 0x33, 0x77 and 0xBB edges, in red, green and blue.
    struct Case {
        std::array<uint8_t, 3> colour;
        uint8_t value;
    } cases[] = {
        {{0x33, 0, 0}, 0x00},       {{0x34, 0, 0}, 0x20},    {{0x77, 0, 0}, 0x20},
        {{0x78, 0, 0}, 0x04},       {{0xBB, 0, 0}, 0x04},    {{0xBC, 0, 0}, 0x24},
        {{0, 0x34, 0}, 0x10},       {{0, 0x78, 0}, 0x02},    {{0, 0, 0x34}, 0x08},
        {{0, 0, 0xBC}, 0x09},       {{255, 255, 255}, 0x3F}, {{0x80, 0x80, 0x80}, 0x07},
        {{0xAA, 0x55, 0x00}, 0x14},
    };
    std::vector<std::array<uint8_t, 3>> colours;
    for (const Case& c : cases) colours.push_back(c.colour);
    ViewerOnMachine v(testing_support::Display(pcsim::DisplayKind::EGA), PaletteFile(colours));
    Viewer().display_code = DISPLAY_EGA;
    Viewer().options.fade = FLAG_SET;  // the EGA has no fade: the picture's colours load anyway
    SetSixteenColourPalette();
    auto calls = v.Record().Interrupts(0x10);
    ASSERT_EQ(calls.size(), 16u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(calls[i].in.ax, 0x1000);
        EXPECT_EQ(calls[i].in.bl(), i);
        EXPECT_EQ(calls[i].in.bh(), cases[i].value) << "entry " << i;
    }
}

TEST(SixteenColourPalette, VgaSetsAllDacRegistersThenTheIdentityPalette) {
    ViewerOnMachine v(pcsim::MachineConfig{}, PaletteFile({{0xFF, 0xFC, 0xFB}, {4, 3, 0x80}}));
    Viewer().display_code = DISPLAY_VGA;
    SetSixteenColourPalette();
    auto calls = v.Record().Interrupts(0x10);
    ASSERT_EQ(calls.size(), 32u);
    for (uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(calls[i].in.ax, 0x1010);
        EXPECT_EQ(calls[i].in.bx, i);
        EXPECT_EQ(calls[16 + i].in.ax, 0x1000);
        EXPECT_EQ(calls[16 + i].in.bx, i << 8 | i)
            << "palette register " << int(i) << " shows DAC " << int(i);
    }
    // Components shifted right by 2, no rounding: 0xFF and 0xFC give 63, 0xFB gives 62.
    EXPECT_EQ(calls[0].in.dh(), 63);
    EXPECT_EQ(calls[0].in.ch(), 63);
    EXPECT_EQ(calls[0].in.cl(), 62);
    EXPECT_EQ(calls[1].in.dh(), 1);
    EXPECT_EQ(calls[1].in.ch(), 0);
    EXPECT_EQ(calls[1].in.cl(), 0x20);
}

// The DAC data bytes written after the PEL mask, and the status port the retrace wait read.
struct DacLoad {
    std::vector<uint8_t> data;
    uint16_t status_port = 0;
    bool pel_mask_first = false;
};

DacLoad LoadDac(bool fade, bool mono_ports = false) {
    ViewerOnMachine v(pcsim::MachineConfig{},
                      PaletteFile({{0x10, 0x20, 0x30}, {0xFF, 0x80, 0x04}}, 8));
    pc::BiosSetMode(0x13);
    if (mono_ports) pc::OutB(pc::PortAt(0x3C2), 0x62);  // miscellaneous output, bit 0 clear
    v.Record().Clear();
    Viewer().options.fade = fade ? FLAG_SET : 0;
    LoadDacPalette();
    DacLoad load;
    for (const pcsim::Event& e : v.Record().Events()) {
        if (e.kind == EventKind::PORT_IN && (e.port == 0x3DA || e.port == 0x3BA))
            load.status_port = e.port;
        if (e.kind == EventKind::PORT_OUT && e.port == 0x3C6)
            load.pel_mask_first = load.data.empty() && e.value == 0xFF;
        if (e.kind == EventKind::PORT_OUT && e.port == 0x3C9)
            load.data.push_back(static_cast<uint8_t>(e.value));
    }
    return load;
}

TEST(DacPalette, LoadsAll256EntriesShiftedByTwo) {
    DacLoad load = LoadDac(false);
    ASSERT_EQ(load.data.size(), 768u);
    EXPECT_TRUE(load.pel_mask_first);
    EXPECT_EQ(load.status_port, 0x3DA) << "colour ports after a colour mode";
    EXPECT_EQ(std::vector<uint8_t>(load.data.begin(), load.data.begin() + 6),
              (std::vector<uint8_t>{0x04, 0x08, 0x0C, 0x3F, 0x20, 0x01}));
}

TEST(DacPalette, RetraceWaitReadsTheMonochromeStatusPortWhenTheMiscBitIsClear) {
    EXPECT_EQ(LoadDac(false, true).status_port, 0x3BA);
}

TEST(DacPalette, FadeOptionLoadsBlack) {
    DacLoad load = LoadDac(true);
    ASSERT_EQ(load.data.size(), 768u);
    EXPECT_EQ(load.data, std::vector<uint8_t>(768, 0));
}

}  // namespace

namespace {

constexpr uint16_t STATUS_COLOUR = 0x3DA;
constexpr uint8_t VERTICAL_RETRACE = 0x08;

std::string Line(const char* kind, uint16_t port, uint8_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "%s %03X %02X", kind, port, value);
    return line;
}

// The retrace wait lets a retrace in progress end, with interrupts off, and waits for no
// other; then, with interrupts on, the PEL mask and for every entry its index and three
// components.
TEST(DacPalette, RetraceWaitThenIndexBeforeEveryEntry) {
    struct Case {
        bool in_retrace;  // a vertical retrace is in progress when the load starts
        const char* fault;
    } cases[] = {
        {false, "with no retrace in progress the load must start at once"},
        {true, "a retrace in progress must be waited out"},
    };
    const std::vector<std::array<uint8_t, 3>> colours = {{0x10, 0x20, 0x30}, {0xFF, 0x80, 0x04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ViewerOnMachine v(pcsim::MachineConfig{}, PaletteFile(colours, 8));
        pc::BiosSetMode(0x13);
        pcsim::Machine& m = v.Machine();
        // Let time pass to the wanted side of a retrace's end, as the status port tells it.
        while (!(m.In(STATUS_COLOUR) & VERTICAL_RETRACE)) m.Pass(10'000);
        if (!c.in_retrace)
            while (m.In(STATUS_COLOUR) & VERTICAL_RETRACE) m.Pass(10'000);
        v.Record().Clear();
        LoadDacPalette();

        const std::vector<pcsim::Event>& events = v.Record().Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[0].kind, EventKind::INTERRUPTS_OFF) << "cli comes first";
        EXPECT_EQ(events[1].kind, EventKind::PORT_IN);
        EXPECT_EQ(events[1].port, 0x3CC) << "the miscellaneous output names the status port";
        size_t at = 2;
        size_t retrace_reads = 0;
        for (; at < events.size() && events[at].kind == EventKind::PORT_IN; ++at) {
            EXPECT_EQ(events[at].port, STATUS_COLOUR);
            EXPECT_FALSE(events[at].interrupts_enabled) << "status read " << at;
            if (!(events[at].value & VERTICAL_RETRACE)) break;
            ++retrace_reads;
        }
        ASSERT_LT(at, events.size());
        EXPECT_FALSE(events[at].value & VERTICAL_RETRACE) << "the wait ends on a clear bit";
        EXPECT_EQ(retrace_reads > 0, c.in_retrace);

        std::vector<std::string> rest = v.Record().PortSequence();
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at + 1));
        std::vector<std::string> expected = {"sti", "out 3C6 FF"};
        for (int i = 0; i < 256; ++i) {
            expected.push_back(Line("out", 0x3C8, static_cast<uint8_t>(i)));
            for (int k = 0; k < 3; ++k) {
                uint8_t component = i < 2 ? colours[i][k] : 0;
                expected.push_back(Line("out", 0x3C9, component >> 2));
            }
        }
        EXPECT_EQ(rest, expected);
        for (size_t i = at + 1; i < events.size(); ++i)
            EXPECT_TRUE(events[i].interrupts_enabled) << "the DAC writes run with interrupts on";
    }
}

}  // namespace
