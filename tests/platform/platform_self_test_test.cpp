// Every platform function, proven on DOS: the self-test program in DOSBox and the same body on
// the simulated PC configured like it must both print the facts that the picture, the command
// tail, the key and the VGA's rules call for, and show the screen the program draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dosbox_images.hpp"
#include "expected_screen.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "pcsim/config.hpp"
#include "platform/host/run.hpp"
#include "platform_self_test_image.hpp"
#include "self_test.hpp"
#include "tools/dosbox/dosbox_run.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace self_test;

constexpr const char* PROGRAM_NAME = "SELFTEST.EXE";
constexpr const char* ARGS = "/SELF TEST";
constexpr char KEY_CHARACTER = 'a';
constexpr uint8_t KEY_SCAN = 0x1E;
constexpr uint64_t KEY_AT_NS = 500'000'000;
constexpr double RUN_LIMIT_SECONDS = 30;

std::span<const uint8_t> Stub() {
    return {platform_self_test_image, platform_self_test_image_size};
}

// Pixel values and colours that differ from pixel to pixel and from entry to entry.
format::PictureDescription Picture() {
    format::PictureDescription pic;
    pic.width = PICTURE_WIDTH;
    pic.height = PICTURE_HEIGHT;
    pic.bytes_per_row = PICTURE_WIDTH;
    pic.bits_per_pixel = 8;
    pic.compression = 1;
    pic.signature = "platform self-test";
    for (int i = 0; i < COLOURS; ++i) {
        pic.palette[3 * i] = static_cast<uint8_t>(0x10 + 0x21 * i);
        pic.palette[3 * i + 1] = static_cast<uint8_t>(0xFC - 0x1F * i);
        pic.palette[3 * i + 2] = static_cast<uint8_t>(0x80 ^ (0x35 * i));
    }
    return pic;
}

Bytes PixelValues() {
    Bytes values(PICTURE_WIDTH * PICTURE_HEIGHT);
    for (int y = 0; y < PICTURE_HEIGHT; ++y)
        for (int x = 0; x < PICTURE_WIDTH; ++x)
            values[y * PICTURE_WIDTH + x] = static_cast<uint8_t>((x / 4 + 3 * y) % COLOURS);
    return values;
}

Bytes Program() {
    const format::PictureDescription pic = Picture();
    return format::BuildPictureExecutable(Stub(), pic, format::EncodeRows(pic, PixelValues()));
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// What the program prints, fact by fact, from its inputs and the hardware's rules.
std::string ExpectedText() {
    const format::PictureDescription pic = Picture();
    const Bytes values = PixelValues();
    const size_t rows = ((platform_self_test_image_size + 15) & ~size_t{15}) + 512;
    const std::string tail = std::string(" ") + ARGS;  // DOS puts a blank before the arguments
    const uint16_t key = KEY_SCAN << 8 | KEY_CHARACTER;
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("platform self-test");
    line("header: width " + Hex(pic.width, 4) + ", height " + Hex(pic.height, 4) + ", bits " +
         Hex(pic.bits_per_pixel, 4));
    line("palette entry 1: " + Hex(pic.palette[3], 2) + " " + Hex(pic.palette[4], 2) + " " +
         Hex(pic.palette[5], 2));
    line("rows after the viewer's end and the stack gap, at " + Hex(rows, 4) + ": first byte " +
         Hex(values[0], 2));
    line("code segment is the PSP's + 10h: yes");  // an EXE's image follows its PSP
    line("command tail: " + Hex(tail.size(), 2) + " bytes \"" + tail + "\", then CR: yes");
    line("mode at start: 03");
    line("ticks equal the count at 0040:006C: yes");
    line("ticks move on: yes");
    line("EGA information, BL: 03");  // 256 KB
    // Mode 03h: 80 columns, 25 rows, colour CRTC ports; misc output 67h (colour ports, 28 MHz
    // clock, 400 lines); map mask planes 0 and 1 (characters and attributes).
    line("state information: 1B, mode 03, columns 0050, rows 19, CRTC 03D4");
    line("misc output: 67");
    line("sequencer map mask: 03");
    line("palette register 01h set to 2A, reads 2A");
    line("bit mask written as one word 0F08h to 3CEh, reads 0F");
    line("mode after setting 13h: 13");
    line("InW 3C4h after index 02h: 0F02");  // mode 13h writes all four planes
    for (int i = 0; i < COLOURS; ++i) {
        std::string colour = "DAC " + Hex(i, 2) + (i < 4 ? " (BIOS):" : " (ports):");
        for (int c = 0; c < 3; ++c) colour += " " + Hex(pic.palette[3 * i + c] >> 2, 2);
        line(colour);
    }
    line("CopyFar of the rows, last byte: " + Hex(values.back(), 2) +
         ", in the image: " + Hex(values.back(), 2));
    line("FillWords: first " + Hex(FILL_WORD, 4) + ", last " + Hex(FILL_WORD, 4) + ", next 0000");
    line("PokeB " + Hex(POKE_BYTE, 2) + ", PokeW " + Hex(POKE_WORD, 4) +
         ", its low byte first: " + Hex(POKE_WORD & 0xFF, 2));
    // Each unit decoded by the run-length rules: its bytes up to the store count, then the
    // byte after them, which keeps the EE that was there.
    line("DecodeRunsFar: read 0003, produced 0004, stored 05 7F 7F 7F EE");
    line("DecodeRunsFar: read 0003, produced 0006, stored 01 07 07 07 EE");
    line("DecodeRunsFar: read 0005, produced 0008, stored 01 02 02 EE");
    line("DecodeRunsFar: read 0006, produced 0006, stored 11 22 EE");
    line("DecodeRunsFar: read 0003, produced 0003, stored C0 55 01 EE");
    line("DecodeRunsFar: read 0001, produced 0001, stored EE");
    // Two bytes of the last of four 3-byte units of each row, on lines 4 bytes apart; all
    // planes written after each row.
    line("CopyPlanesFar: read 0018, stored " + Hex(values[9], 2) + " " + Hex(values[10], 2) +
         " EE EE " + Hex(values[21], 2) + " " + Hex(values[22], 2) + " EE EE, map mask 0F");
    line("key waiting before the screen was shown: no");
    line("key waiting: " + Hex(key, 4));
    line("still waiting: " + Hex(key, 4));
    line("key read: " + Hex(key, 4));
    line("key waiting after the read: no");
    line("vector 1Ch set to another address of its handler, read back: equal");
    line("vector table entry holds it: yes");
    line("vector 1Ch restored, read back: equal");
    line("timer-tick handler ran on each tick: yes");
    line("the interrupted code's registers and stack kept: yes");
    line("VBE controller information: 004F, VESA, lists 101h: yes");
    line("VBE mode 101h: 004F, granularity 0040, size 0040, window A A000");
    line("VBE mode 101h: bytes per line 0280, lines 01E0");
    line("window function: yes");
    line("VBE set mode 101h: 004F");
    line("banks 0 to 2 read back: B0 B1 B2 (4F05h: 004F)");
    line("mode after setting 03h: 03");
    return t;
}

// The screen as the program leaves it while it waits for the key, in mode 13h.
pcsim::Image ExpectedScreen() {
    format::PictureDescription screen = Picture();
    screen.width = screen.bytes_per_row = SCREEN_WIDTH;
    screen.height = 200;
    Bytes values(SCREEN_WIDTH * 200, 0);
    const Bytes picture = PixelValues();
    std::copy(picture.begin(), picture.end(), values.begin());
    for (int i = FILL_LINE * SCREEN_WIDTH; i < (FILL_LINE + FILL_LINES) * SCREEN_WIDTH; i += 2) {
        values[i] = FILL_WORD & 0xFF;
        values[i + 1] = FILL_WORD >> 8;
    }
    const int poke = POKE_LINE * SCREEN_WIDTH;
    values[poke + POKE_BYTE_X] = POKE_BYTE;
    values[poke + POKE_WORD_X] = POKE_WORD & 0xFF;
    values[poke + POKE_WORD_X + 1] = POKE_WORD >> 8;
    return testing_support::ExpectedScreen(screen, values, testing_support::ScreenMode::VGA_13);
}

using testing_support::FromDosbox;
using testing_support::ToDosbox;

struct HostRun {
    host::RunResult result;
    std::optional<pcsim::Image> screen;  // as the program first reads a key
};

// The host half: the simulated PC that stands for svga_s3, with the key the DOSBox run gets.
HostRun RunOnHost(const Bytes& file) {
    pcsim::MachineConfig config = *pcsim::ConfigForDisplay("vesa");
    config.keys = {pcsim::Key{static_cast<uint8_t>(KEY_CHARACTER), KEY_SCAN, KEY_AT_NS}};
    config.press_enter_when_idle = false;
    host::ViewerRun run(config, file, std::string(" ") + ARGS);
    run.CaptureScreen({host::CaptureMoment::FIRST_WAIT});
    HostRun host{run.Run([] { PlatformSelfTestMain(); }), {}};
    if (const pcsim::Image* screen = run.Screen(host::CaptureMoment::FIRST_WAIT))
        host.screen = *screen;
    return host;
}

TEST(PlatformSelfTest, HostBackendGivesTheFactsAndTheScreen) {
    const HostRun host = RunOnHost(Program());
    EXPECT_EQ(host.result.output, ExpectedText()) << host.result.stuck;
    EXPECT_EQ(host.result.exit_status, KEY_CHARACTER) << host.result.stuck;
    ASSERT_TRUE(host.screen.has_value());
    EXPECT_TRUE(testing_support::SameScreen(*host.screen, ExpectedScreen()));
}

// The DOSBox machine types with a VESA BIOS (vesa_oldvbe's reports VBE 1.2); the simulated PC
// stands for each with its VGA and VESA BIOS.
class PlatformSelfTestInDosbox : public ::testing::TestWithParam<const char*> {};

TEST_P(PlatformSelfTestInDosbox, GivesTheSameFactsAndScreenAsTheHost) {
    if (!dosbox::Available()) GTEST_SKIP() << "dosbox, Xvfb, xdotool or xwd missing";
    const Bytes file = Program();
    dosbox::Request request;
    request.machine = GetParam();
    request.files = {{PROGRAM_NAME, file}};
    request.program = PROGRAM_NAME;
    request.args = ARGS;
    request.timeout_seconds = RUN_LIMIT_SECONDS;
    request.steps = {{.until = ToDosbox(ExpectedScreen()), .key = std::string(1, KEY_CHARACTER)}};
    const dosbox::Result box = dosbox::Run(request);
    const std::string printed(box.output.begin(), box.output.end());

    EXPECT_EQ(printed, ExpectedText()) << box.log;
    EXPECT_EQ(box.exit_status, KEY_CHARACTER) << box.log;
    ASSERT_FALSE(box.shots.empty()) << box.log;
    EXPECT_TRUE(box.shots[0].matched)
        << testing_support::Difference(FromDosbox(box.shots[0].image), ExpectedScreen());

    const HostRun host = RunOnHost(file);
    EXPECT_EQ(printed, host.result.output) << "DOSBox and the simulated PC differ";
    EXPECT_EQ(box.exit_status, host.result.exit_status.value_or(-1));
}

INSTANTIATE_TEST_SUITE_P(Dosbox, PlatformSelfTestInDosbox,
                         ::testing::Values("svga_s3", "vesa_nolfb", "vesa_oldvbe"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
