// Malformed picture headers: whatever the header says, the viewer writes only video memory and
// reads only the first megabyte.
#include <gtest/gtest.h>

#include <cstring>

#include "expected_screen.hpp"
#include "pcsim/config.hpp"
#include "pcsim/loader.hpp"
#include "sim_support.hpp"

namespace {

constexpr size_t MZ_HEADER = 64;

// Palette entry i of the malformed files: every index its own colour.
uint8_t PaletteByte(size_t at) {
    const size_t entry = at / 3;
    return static_cast<uint8_t>(at % 3 == 0 ? entry : at % 3 == 1 ? 255 - entry : entry * 37);
}

// A well-formed file whose header fields are then overwritten, followed by `filler` bytes of
// `filler_byte`, the first of them `filler_lead` where given.
std::vector<uint8_t> WithHeader(int bits, int16_t width, int16_t height, int16_t bytes_per_row,
                                int16_t compression, size_t filler, uint8_t filler_byte,
                                std::optional<uint8_t> filler_lead) {
    // Depths the format refuses are written over a one-byte-per-pixel picture.
    const bool usable = bits >= 1 && bits <= 8;
    std::vector<uint8_t> file = testing_support::BlankPicture(64, 64, usable ? bits : 8);
    auto put = [&](size_t image_offset, int16_t value) {
        file[MZ_HEADER + image_offset] = static_cast<uint8_t>(value);
        file[MZ_HEADER + image_offset + 1] =
            static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    };
    put(0x0B, width);
    put(0x0D, height);
    put(0x0F, bytes_per_row);
    put(0x11, static_cast<int16_t>(bits));
    put(0x13, compression);
    // Whatever follows the rows in memory is what the viewer reads: make it run headers.
    for (size_t i = 0; i < picture::PALETTE_SIZE; ++i)
        file[MZ_HEADER + picture::PALETTE_OFFSET + i] = PaletteByte(i);
    const size_t rows_end = file.size();
    file.resize(file.size() + filler, filler_byte);
    if (filler_lead && filler != 0) file[rows_end] = *filler_lead;
    file[2] = static_cast<uint8_t>(file.size() % 512);
    file[3] = static_cast<uint8_t>((file.size() % 512) >> 8);
    uint16_t pages = static_cast<uint16_t>((file.size() + 511) / 512);
    file[4] = static_cast<uint8_t>(pages);
    file[5] = static_cast<uint8_t>(pages >> 8);
    return file;
}

struct Malformed {
    const char* display;
    const char* tail;
    int bits;
    int16_t width, height, bytes_per_row, compression;
    // The screen the header calls for, where the rows it walks are all in the file.
    std::optional<testing_support::ScreenMode> screen = std::nullopt;
    size_t filler = 4096;
    uint8_t filler_byte = 0xFF;  // run headers of count 63
    std::optional<uint8_t> filler_lead = std::nullopt;
};

// The screen for the header's values, from the bytes that follow the picture-data offset.
pcsim::Image ExpectedScreen(const Malformed& c, const std::vector<uint8_t>& file) {
    format::PictureDescription pic = testing_support::Described(c.width, c.height, c.bits);
    pic.bytes_per_row = c.bytes_per_row;
    pic.compression = c.compression;
    pic.height = std::min<int>(c.height, 200);  // the mode's lines: no row below is read
    for (size_t i = 0; i < picture::PALETTE_SIZE; ++i) pic.palette[i] = PaletteByte(i);
    const size_t rows =
        MZ_HEADER + picture::PictureDataOffset(static_cast<uint16_t>(viewer_stub_image_size));
    return testing_support::ExpectedScreen(pic, std::span(file).subspan(rows), *c.screen);
}

// 126 characters, the most a DOS command line passes, ending in a wait switch without digits.
const std::string LONG_TAIL_TEXT = std::string(124, ' ') + "/W";
const char* const LONG_TAIL = LONG_TAIL_TEXT.c_str();

class MalformedHeaders : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedHeaders, WriteNothingOutsideVideoMemory) {
    const Malformed& c = GetParam();
    std::vector<uint8_t> file = WithHeader(c.bits, c.width, c.height, c.bytes_per_row,
                                           c.compression, c.filler, c.filler_byte, c.filler_lead);
    pcsim::MachineConfig config = *pcsim::ConfigForDisplay(c.display);
    config.keys = {{0x0D, 0x1C, 0}};
    config.strict_program_memory = true;

    // The conventional memory the run may change: the transfer area below the program, the
    // program segment prefix, and the picture-data offset field. Everything else must stay.
    pcsim::Machine reference(config);
    pcsim::LoadProgram(reference, file, c.tail);
    std::vector<uint8_t> before(reference.Ram(), reference.Ram() + pcsim::CONVENTIONAL_END);

    auto run = testing_support::RunOnSim(file, config, c.tail);
    ASSERT_TRUE(run.Result().exit_status) << run.Result().stuck;
    const uint8_t* after = run.Machine().Ram();
    const uint32_t image = pcsim::Machine::Physical(run.Program().load_segment, 0);
    for (uint32_t a = pcsim::Machine::Physical(pcsim::PSP_SEGMENT, 0x100);
         a < pcsim::CONVENTIONAL_END; ++a) {
        if (a == image + 9 || a == image + 10) continue;
        ASSERT_EQ(after[a], before[a]) << "conventional memory changed at " << std::hex << a;
    }
    EXPECT_TRUE(run.Machine().GetRecord().Faults().empty());
    if (c.screen) {
        ASSERT_TRUE(testing_support::ScreenAtWait(run));
        EXPECT_TRUE(testing_support::SameScreen(*testing_support::ScreenAtWait(run),
                                                ExpectedScreen(c, file)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedHeaders,
    // Raw 32767-byte rows walk the source past the end of conventional memory (at 0xA000)
    // within 200 lines: drawing stops there, before a read past the first megabyte.
    ::testing::Values(
        Malformed{"cga", "/CGA", 1, 32767, 32767, 32767, 1},
        Malformed{"vga", "/VGA", 8, 320, 32767, 32767, 1},
        Malformed{"cga", "/CGA", 1, -5, -1, -300, 2},
        Malformed{"ega", "/EGA", 4, 32767, 32767, 0, 1},  // plane rows of 4096 bytes
        Malformed{"ega", "/EGA", 4, -1, 400, -1, 2}, Malformed{"vga", "/VGA", 3, 30000, 500, 7, 2},
        // The longest rows, run-length coded: 200 of them are all in the file.
        Malformed{"vga", "/VGA", 8, 32767, 32767, 32767, 2, testing_support::ScreenMode::VGA_13,
                  256 * 1024},
        Malformed{"vga", "/VGA", 8, 1, 1, -32768, 1},
        Malformed{"paradise", "/PAR", 8, 32767, 32767, 32767, 1},
        Malformed{"vesa", "/VSA", 8, 32767, 32767, 32767, 2},
        // No pixels: nothing is drawn.
        Malformed{"vga", "/VGA", 8, 0, 0, 0, 1}, Malformed{"vga", "", 8, 0, 0, 0, 2},
        // Depths outside 1 to 8, on every way of picking a display.
        Malformed{"vga", "/VGA", 0, 64, 64, 64, 1}, Malformed{"vga", "", -1, 64, 64, 64, 1},
        Malformed{"vesa", "", 9, 640, 480, 640, 1},
        Malformed{"vesa", "/VSA", 32767, 640, 480, 640, 2},
        Malformed{"ega", "/EGA", -32768, 640, 350, 80, 1},
        // The longest command tail DOS passes, cut in the middle of a switch.
        Malformed{"vga", LONG_TAIL, 8, 64, 64, 64, 1},
        // Runs of count 0 past the rows: each unit ends where its source wraps
        // round its segment, and drawing stops before the source leaves memory.
        Malformed{"vga", "/VGA", 8, 64, 200, 64, 2, std::nullopt, 192 * 1024, 0xC0},
        // The same after one literal: the runs' counts stand at odd addresses, so
        // one run has its count at a segment's last byte and its value at the next
        // segment's first.
        Malformed{"vga", "/VGA", 8, 64, 200, 64, 2, std::nullopt, 192 * 1024, 0xC0, 0x01}),
    [](const ::testing::TestParamInfo<Malformed>& info) {
        return std::string(info.param.display) + "_" + std::to_string(info.index);
    });

}  // namespace
