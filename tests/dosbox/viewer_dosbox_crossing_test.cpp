// Run-length units on the lines that cross a 64 KB bank, in DOSBox (the stub's assembly walk)
// and on the simulated PC (its C++ walk): a unit whose last element, 0xC0, stands at the end of
// its source segment, at an odd and an even offset, past the bytes stored; and a store count that
// ends just past the window's end, inside a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dosbox_images.hpp"
#include "expected_screen.hpp"
#include "format/executable.hpp"
#include "picture/header.hpp"
#include "pcsim/config.hpp"
#include "sim_support.hpp"
#include "tools/dosbox/dosbox_run.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::ScreenMode;
using testing_support::ToDosbox;

constexpr int CROSSING_LINE = 204;  // starts at offset FE00h of bank 1: 512 bytes to the end
constexpr int LINE_BYTES = 640;

struct CrossingCase {
    const char* name;
    Bytes file;
};

void Palette(format::PictureDescription& pic) {
    for (size_t i = 0; i < 256; ++i) {
        pic.palette[3 * i] = static_cast<uint8_t>(i * 4);
        pic.palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        pic.palette[3 * i + 2] = static_cast<uint8_t>(i * 37);
    }
}

// Units of 32,767 bytes, 640 of them stored, up to the crossing line. Each row before it is 520
// runs of 63 and 7 literals; the crossing line's unit is literals, then runs of one, and ends
// with a 0xC0 at the source offset `last`, FFFFh or FFFEh of its segment, as the row walk
// renormalises the source before each row.
Bytes ZeroCountHeaderAtTheSegmentEnd(uint16_t last) {
    constexpr int LENGTH = 32767;
    format::PictureDescription pic = testing_support::Described(LENGTH, CROSSING_LINE + 1, 8, 2);
    Palette(pic);
    Bytes rows;
    uint16_t offset = picture::PictureDataOffset(
        static_cast<uint16_t>(testing_support::Stub().size()));
    for (int r = 0; r < CROSSING_LINE; ++r) {
        const size_t start = rows.size();
        for (int k = 0; k < 520; ++k) {
            rows.push_back(0xC0 | 63);
            rows.push_back(static_cast<uint8_t>(1 + (r + k) % 150));
        }
        for (int k = 0; k < LENGTH - 520 * 63; ++k) rows.push_back(static_cast<uint8_t>(r % 150));
        offset = static_cast<uint16_t>((offset & 0x0F) + (rows.size() - start));
    }
    // Source bytes up to and with the 0xC0: pairs C1 v (one byte each) and literals, so that
    // the unit produces exactly its length and its 0xC0 is the last byte it reads.
    const int source = last - offset + 1;
    const int pairs = source - LENGTH;
    const int literals = LENGTH - 1 - pairs;
    for (int k = 0; k < literals; ++k) rows.push_back(static_cast<uint8_t>(0x10 + k % 160));
    for (int k = 0; k < pairs; ++k) {
        rows.push_back(0xC1);
        rows.push_back(static_cast<uint8_t>(0xC0 + k % 64));
    }
    rows.push_back(0xC0);
    return format::BuildPictureExecutable(testing_support::Stub(), pic, rows);
}

// Rows of 520 bytes on lines of 640: the crossing line's store count ends 8 bytes into the next
// bank, inside a run of 63 that begins 12 bytes before the window's end. Only 8 of its copies
// land in the next bank; the rest of that line keeps the mode set's black. Literals of 0xC0
// before the window's end are stored as themselves.
Bytes StoreCountEndingInsideARunAfterTheWindowsEnd() {
    constexpr int WIDTH = 520;
    format::PictureDescription pic = testing_support::Described(WIDTH, CROSSING_LINE + 1, 8, 2);
    Palette(pic);
    Bytes rows;
    for (int r = 0; r < CROSSING_LINE; ++r)
        for (int k = 0; k < WIDTH; ++k) rows.push_back(static_cast<uint8_t>(1 + (r + k) % 150));
    for (int k = 0; k < 500; ++k) rows.push_back(k % 2 ? 0xC0 : static_cast<uint8_t>(k % 190));
    rows.push_back(0xC0 | 63);
    rows.push_back(0x77);
    return format::BuildPictureExecutable(testing_support::Stub(), pic, rows);
}

class CrossingLines : public ::testing::TestWithParam<int> {};

const char* const NAMES[] = {"ZeroCountHeaderAtFFFF", "ZeroCountHeaderAtFFFE",
                             "StoreCountEndsInsideARun"};

Bytes FileOf(int which) {
    switch (which) {
    case 0: return ZeroCountHeaderAtTheSegmentEnd(0xFFFF);
    case 1: return ZeroCountHeaderAtTheSegmentEnd(0xFFFE);
    default: return StoreCountEndingInsideARunAfterTheWindowsEnd();
    }
}

TEST_P(CrossingLines, ShowTheScreenTheRowsCallFor) {
    const Bytes file = FileOf(GetParam());
    const pcsim::Image expected = testing_support::ExpectedScreen(file, ScreenMode::SUPER_VGA_640);
    const host::ViewerRun sim =
        testing_support::RunOnSim(file, *pcsim::ConfigForDisplay("tseng"), "/TNG");
    ASSERT_NE(testing_support::ScreenAtWait(sim), nullptr);
    EXPECT_TRUE(testing_support::SameScreen(*testing_support::ScreenAtWait(sim), expected))
        << "simulated PC";
    if (!dosbox::Available()) GTEST_SKIP() << "dosbox, Xvfb, xdotool or xwd missing";
    dosbox::Request request;
    request.machine = "svga_et4000";
    request.files = {{"PIC.EXE", file}};
    request.program = "PIC.EXE";
    request.args = "/TNG";
    request.steps = {{.at_seconds = 0, .until = ToDosbox(expected), .key = "space"}};
    request.timeout_seconds = 60;
    const dosbox::Result result = dosbox::Run(request);
    ASSERT_FALSE(result.shots.empty());
    EXPECT_TRUE(result.shots.front().matched) << "DOSBox";
    EXPECT_EQ(result.exit_status, ' ');
}

INSTANTIATE_TEST_SUITE_P(Dosbox, CrossingLines, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(NAMES[info.param]);
                         });

}  // namespace
