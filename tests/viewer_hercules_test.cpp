// The Hercules card: its line table, and the graphics and text sequences as the card's manual
// gives them, each checked on the card's screen too.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "modes/mode_set.hpp"
#include "pcsim/listener.hpp"
#include "viewer_host_support.hpp"

namespace {

using testing_support::ViewerOnMachine;

constexpr uint32_t VIDEO_MEMORY = 0xB0000;
constexpr uint32_t PAGE_BYTES = 0x8000;
constexpr uint8_t DRAWN = 0x5A;  // stands for what was on the card before

const pcsim::MachineConfig HERCULES = testing_support::Display(pcsim::DisplayKind::HERCULES);
const std::vector<uint8_t> MONOCHROME_PICTURE = testing_support::BlankPicture(16, 4, 1);

void FillPage(pcsim::Machine& m, uint8_t value) {
    for (uint32_t at = VIDEO_MEMORY; at < VIDEO_MEMORY + PAGE_BYTES; ++at) m.Write(at, value);
}

std::string Out(uint16_t port, uint8_t value) {
    char line[16];
    std::snprintf(line, sizeof line, "out %03X %02X", port, value);
    return line;
}

// The card's manual: the configuration switch, the mode control with video off, the CRT
// controller's registers 0 to 11 with interrupts off, then video on.
std::vector<std::string> HerculesSequence(uint8_t config_switch, uint8_t mode_control,
                                          const std::vector<uint8_t>& crtc) {
    std::vector<std::string> lines = {Out(0x3BF, config_switch), Out(0x3B8, mode_control), "cli"};
    for (uint8_t r = 0; r < crtc.size(); ++r) {
        lines.push_back(Out(0x3B4, r));
        lines.push_back(Out(0x3B5, crtc[r]));
    }
    lines.push_back(Out(0x3B8, static_cast<uint8_t>(mode_control | 0x08)));
    lines.push_back("sti");
    return lines;
}

// Where the program's writes to video memory fall among its port accesses: the record's event
// count at the first and at the last, and whether interrupts were on at any of them.
struct VideoWrites : pcsim::Listener {
    pcsim::Machine* machine = nullptr;
    size_t count = 0;
    size_t first = 0, last = 0;
    bool interrupts_on = false;
    void VideoWrite(uint32_t, uint64_t) override {
        const size_t at = machine->GetRecord().Events().size();
        if (count++ == 0) first = at;
        last = at;
        interrupts_on = interrupts_on || machine->InterruptsEnabled();
    }
};

// The index of the last byte write to the port, or nothing.
std::optional<size_t> LastWrite(const pcsim::Record& record, uint16_t port) {
    std::optional<size_t> found;
    const std::vector<pcsim::Event>& events = record.Events();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == pcsim::EventKind::PORT_OUT && events[i].port == port) found = i;
    return found;
}

TEST(LineTable, HerculesLinesInterleaveInFourBanks) {
    ViewerOnMachine v(HERCULES, MONOCHROME_PICTURE);
    Viewer().display_code = DISPLAY_HERCULES;
    ASSERT_TRUE(SetGraphicsMode());
    const struct {
        uint16_t line, offset;
    } documented[] = {{0, 0}, {1, 0x2000}, {2, 0x4000}, {3, 0x6000}, {4, 90}, {347, 0x7E3C}};
    for (const auto& d : documented)
        EXPECT_EQ(LineStart(Viewer().lines, d.line).offset, d.offset) << d.line;
    for (uint16_t n = 0; n < 348; ++n) {
        const WideLine line = LineStart(Viewer().lines, n);
        ASSERT_EQ(line.offset, (n / 4) * 90 + (n % 4) * 0x2000) << "line " << n;
        ASSERT_EQ(line.bank | line.crossing, 0) << "an unbanked line, " << n;
    }
    const ScreenGeometry& g = Viewer().geometry;
    EXPECT_EQ(g.width, 720);
    EXPECT_EQ(g.height, 348) << "no line past the screen's last";
    EXPECT_EQ(g.bytes_per_line, 90);
    EXPECT_EQ(g.video_segment, 0xB000);
}

// Into graphics: the whole 32 KB page cleared before anything is drawn; back to text: 16 KB of
// blank cells (the BIOS clears only the first 4 KB), and only then BIOS mode 7.
TEST(Hercules, GraphicsAndTextSequences) {
    struct Case {
        const char* what;
        bool to_text;
        std::vector<std::string> expected;
        uint16_t fill_word;
        uint32_t filled_bytes;
        int width, height;
    } cases[] = {
        {"graphics", false,
         HerculesSequence(0x01, 0x02,
                          {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00}),
         0x0000, 0x8000, 720, 348},
        {"text", true,
         HerculesSequence(0x00, 0x20,
                          {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C}),
         0x0720, 0x4000, 640, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoWrites writes;
        ViewerOnMachine v(HERCULES, MONOCHROME_PICTURE);
        writes.machine = &v.Machine();
        Viewer().display_code = DISPLAY_HERCULES;
        FillPage(v.Machine(), DRAWN);
        if (c.to_text) {
            ASSERT_TRUE(SetGraphicsMode());
            FillPage(v.Machine(), DRAWN);
            v.Record().Clear();
            v.Machine().Subscribe(writes);
            RestoreTextMode();
        } else {
            v.Machine().Subscribe(writes);
            ASSERT_TRUE(SetGraphicsMode());
        }

        EXPECT_EQ(v.Record().PortSequence(), c.expected);
        // The page is filled after the last CRT controller value and before video on, with
        // interrupts off throughout: the screen comes on showing a clean page.
        EXPECT_EQ(writes.count, c.filled_bytes);
        const std::optional<size_t> crtc = LastWrite(v.Record(), 0x3B5);
        const std::optional<size_t> video_on = LastWrite(v.Record(), 0x3B8);
        ASSERT_TRUE(crtc && video_on);
        EXPECT_GT(writes.first, *crtc) << "a write before the last CRT controller value";
        EXPECT_LE(writes.last, *video_on) << "a write after video on";
        EXPECT_FALSE(writes.interrupts_on);
        const std::vector<pcsim::Event> bios = v.Record().Interrupts(0x10);
        if (c.to_text) {
            ASSERT_EQ(bios.size(), 1u);
            EXPECT_EQ(bios[0].in.ax, 0x0007);
            EXPECT_EQ(v.Record().Events().back().kind, pcsim::EventKind::INTERRUPT)
                << "mode 7 comes last";
        } else {
            EXPECT_TRUE(bios.empty()) << "the graphics mode needs no BIOS";
        }

        for (uint32_t i = 0; i < PAGE_BYTES; ++i) {
            const uint8_t word_byte = static_cast<uint8_t>(c.fill_word >> (i % 2 * 8));
            ASSERT_EQ(v.Machine().Read(VIDEO_MEMORY + i), i < c.filled_bytes ? word_byte : DRAWN)
                << "at " << i;
        }
        // Cleared graphics and blank text cells both show black.
        const pcsim::Image screen = v.Machine().GetAdapter().Render();
        EXPECT_EQ(screen, pcsim::Image(c.width, c.height));
    }
}

// A picture of more than 1 bit per pixel is refused before any port is written: the card
// goes on showing the text screen it showed.
TEST(Hercules, RefusesColourPicturesWithoutTouchingTheCard) {
    for (int bits : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(bits) + " bits per pixel");
        auto run =
            testing_support::RunOnSim(testing_support::BlankPicture(64, 8, bits), HERCULES, "/HER");
        EXPECT_EQ(testing_support::Status(run), 2);
        EXPECT_EQ(run.Result().output, "Inappropriate video card.\r\n");
        EXPECT_EQ(run.Machine().GetRecord().CountPortAccesses(), 0u);
        EXPECT_TRUE(run.Machine().GetRecord().Interrupts(0x10).empty());
        pcsim::Machine untouched(HERCULES);
        EXPECT_EQ(run.Machine().GetAdapter().Render(), untouched.GetAdapter().Render());
    }
}

}  // namespace
