// What the machine tells its listeners: mode changes from the BIOS and from a card's own mode
// register, DAC loads through the ports, and the program's writes to video memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcsim/config.hpp"
#include "pcsim/machine.hpp"

namespace {

// Each event as one word, in order: "graphics", "text", "dac{", "index 5", "}dac", "video".
struct Heard : pcsim::Listener {
    std::vector<std::string> said;
    // The first two colours of the table as the latest load left it; empty until a load has ended.
    std::vector<pcsim::vga::DacColour> last_load;
    void ModeChanging(bool graphics, uint64_t) override {
        said.push_back(graphics ? "graphics" : "text");
    }
    void DacLoadBegins(uint64_t) override { said.push_back("dac{"); }
    void DacIndexWritten(uint8_t index) override {
        said.push_back("index " + std::to_string(index));
    }
    void DacLoadEnds(
        uint64_t, const std::array<pcsim::vga::DacColour, pcsim::vga::Dac::ENTRIES>& dac) override {
        said.push_back("}dac");
        // Two entries are enough, because the tests here load no index above 1.
        last_load.assign(dac.begin(), dac.begin() + 2);
    }
    void VideoWrite(uint32_t, uint64_t) override { said.push_back("video"); }
};

// AH stays 0, the BIOS function that sets a mode, and AL holds the mode number.
void SetMode(pcsim::Machine& m, uint8_t mode) {
    pcsim::Regs r;
    r.ax = mode;
    m.Interrupt(0x10, r);
}

using Steps = void (*)(pcsim::Machine&);

TEST(Listener, HearsWhatTheHardwareDoesNotWhatThePortNumbersSuggest) {
    // `heard` is the complete list in order, so an extra event fails a case just as a missing one
    // does. `fault_caught` goes into the trace to say what a failure means.
    struct Case {
        const char* display;
        Steps steps;
        std::vector<std::string> heard;
        const char* fault_caught;
    } cases[] = {
        {"vga",
         [](pcsim::Machine& m) {
             SetMode(m, 0x13);
             SetMode(m, 0x03);
         },
         {"graphics", "text"},
         "a mode set not told, or told by its number alone"},
        {"ega",
         [](pcsim::Machine& m) { SetMode(m, 0x13); },
         {},
         "a mode the EGA's BIOS lacks told as graphics"},
        {"mda",
         [](pcsim::Machine& m) { SetMode(m, 0x06); },
         {"text"},
         "the MDA's BIOS sets mode 7 whatever is asked: told as graphics"},
        {"hercules",
         [](pcsim::Machine& m) {
             // Bit 1 of the mode register asks for graphics. The first 0A is told as text, the
             // same value after the write to 3BF as graphics, and 28, which has bit 1 clear, as
             // text again.
             m.Out(0x3B8, 0x0A);  // graphics bit, but the configuration switch forbids it
             m.Out(0x3BF, 0x01);
             m.Out(0x3B8, 0x0A);
             m.Out(0x3B8, 0x28);
         },
         {"text", "graphics", "text"},
         "a forbidden graphics bit told as graphics"},
        {"vga",
         [](pcsim::Machine& m) {
             // The pixel mask write comes first and must stay unheard; the load begins with the
             // index write after it.
             m.Out(0x3C6, 0xFF);
             m.Out(0x3C8, 1);
             for (uint8_t v : {10, 20, 30}) m.Out(0x3C9, v);
             // Reading another port ends the load, so the next index write begins a second one
             // instead of continuing the first.
             m.In(0x3DA);
             m.Out(0x3C8, 0);
             // One component of three is written, and the load must still end before the video
             // write is told: "}dac" precedes "video".
             m.Out(0x3C9, 7);
             m.ProgramWrite(0xA000, 0, 1);
         },
         {"dac{", "index 1", "}dac", "dac{", "index 0", "}dac", "video"},
         "a load not ended by another access, or begun only by the pixel mask"},
        {"ega",
         [](pcsim::Machine& m) {
             // The same ports as on the VGA, but nothing is heard from them.
             m.Out(0x3C6, 0xFF);
             m.Out(0x3C8, 1);
             m.Out(0x3C9, 10);
             m.ProgramWrite(0xB800, 0, 1);
             m.ProgramWrite(0x1000, 0, 1);
         },
         {"video"},
         "an EGA, which has no DAC, told as loading one; plain memory told as video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + ": " + c.fault_caught);
        pcsim::Machine machine(*pcsim::ConfigForDisplay(c.display));
        Heard heard;
        machine.Subscribe(heard);
        c.steps(machine);
        // Tells the machine that no more accesses follow, which also closes a load still open.
        machine.ProgramEnded();
        EXPECT_EQ(heard.said, c.heard);
    }
}

TEST(Listener, ADacLoadEndsWithTheColoursItLeft) {
    pcsim::Machine machine(*pcsim::ConfigForDisplay("vga"));
    Heard heard;
    machine.Subscribe(heard);
    // The low byte goes to port 3C8 and the high byte to the next port, 3C9, so the index and the
    // first component arrive in one call.
    machine.OutWord(0x3C8, 0x0501);  // index 1, then red 5 in one 16-bit write
    machine.Out(0x3C9, 6);
    machine.Out(0x3C9, 7);
    // No other access follows the last component, so the "}dac" below comes from this call.
    machine.ProgramEnded();
    EXPECT_EQ(heard.said, (std::vector<std::string>{"dac{", "index 1", "}dac"}));
    // Stops here if no load ended, since the vector would then be empty and the index below out of
    // range.
    ASSERT_EQ(heard.last_load.size(), 2u);
    EXPECT_EQ(heard.last_load[1], (pcsim::vga::DacColour{5, 6, 7}));
}

}  // namespace
