// Row writers and the display loop on a banked screen and in the planar modes.
#include <gtest/gtest.h>

#include "draw/display_loop.hpp"
#include "draw/row_writers.hpp"
#include "format/rle.hpp"
#include "modes/bank.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "viewer_host_support.hpp"

namespace {

using testing_support::ViewerOnMachine;

constexpr uint16_t WINDOW = 0xA000;
constexpr uint16_t SOURCE = 0x9000;  // free conventional memory for hand-made rows

// A Paradise card in its 640 x 480 x 256 mode, with the viewer's state set up for it.
class BankedRows : public ::testing::Test {
protected:
    BankedRows() : v_(*pcsim::ConfigForDisplay("paradise")) {
        Viewer().display_code = DISPLAY_PARADISE;
        pc::BiosSetMode(0x5F);
    }
    void PutSource(const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            v_.Machine().Write(pcsim::Machine::Physical(SOURCE, static_cast<uint16_t>(i)),
                               bytes[i]);
    }
    // Byte at offset of the given bank, read through the window.
    uint8_t At(uint8_t bank, uint16_t offset) {
        SetBank(bank);
        return v_.Machine().Read(pcsim::Machine::Physical(WINDOW, offset));
    }
    ViewerOnMachine v_;
};

TEST_F(BankedRows, RawLineCrossingTheWindowEndGoesOnInTheNextBank) {
    std::vector<uint8_t> row(640);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
    PutSource(row);
    SetBank(0);
    WriteBankedRow({0, SOURCE}, {0xFF00, WINDOW}, 640);
    EXPECT_EQ(Viewer().current_bank, 1);
    for (uint16_t i = 0; i < 384; ++i) ASSERT_EQ(At(1, i), row[256 + i]) << "bank 1 offset " << i;
    for (uint16_t i = 0; i < 256; ++i)
        ASSERT_EQ(At(0, 0xFF00 + i), row[i]) << "bank 0 offset " << i;
}

TEST_F(BankedRows, RunCrossingTheWindowEndGoesOnWithTheSameValue) {
    PutSource({0xC0 | 40, 0x77});
    SetBank(2);
    EXPECT_EQ(DecodeBankedRunRow({0, SOURCE}, {0xFFF0, WINDOW}, 40, 40), 2);
    EXPECT_EQ(Viewer().current_bank, 3);
    for (uint16_t i = 0; i < 24; ++i) ASSERT_EQ(At(3, i), 0x77) << "bank 3 offset " << i;
    EXPECT_NE(At(3, 24), 0x77);
    for (uint16_t i = 0; i < 16; ++i) ASSERT_EQ(At(2, 0xFFF0 + i), 0x77) << "bank 2 offset " << i;
}

TEST_F(BankedRows, LastByteAtTheWindowEndSelectsTheNextBank) {
    PutSource(std::vector<uint8_t>(640, 0x42));
    SetBank(1);
    WriteBankedRow({0, SOURCE}, {0xFD80, WINDOW}, 640);
    EXPECT_EQ(Viewer().current_bank, 2);
    EXPECT_EQ(At(1, 0xFFFF), 0x42);
    EXPECT_NE(At(2, 0), 0x42);
}

TEST_F(BankedRows, CutUnitIsStillReadToItsEnd) {
    // Decoded length 8, of which 3 are stored: literal 1, run of 5 twos, literal 3, literal 4.
    PutSource({0x01, 0xC5, 0x02, 0x03, 0x04, 0x99});
    SetBank(0);
    EXPECT_EQ(pc::DecodeRunsFar({0x100, WINDOW}, {0, SOURCE}, 3, 8).consumed, 5);
    EXPECT_EQ(At(0, 0x100), 0x01);
    EXPECT_EQ(At(0, 0x101), 0x02);
    EXPECT_EQ(At(0, 0x102), 0x02);
    EXPECT_NE(At(0, 0x103), 0x02);
}

// 0xC0 would be a run of no copies: a literal, so that every element produces a byte.
TEST_F(BankedRows, RunHeaderOfCountZeroIsALiteral) {
    PutSource({0xC0, 0x55, 0x01, 0x02});
    SetBank(0);
    const pc::RunsDecoded r = pc::DecodeRunsFar({0x200, WINDOW}, {0, SOURCE}, 3, 3);
    EXPECT_EQ(r.consumed, 3);
    EXPECT_EQ(r.produced, 3);
    EXPECT_EQ(At(0, 0x200), 0xC0);
    EXPECT_EQ(At(0, 0x201), 0x55);
    EXPECT_EQ(At(0, 0x202), 0x01);
}

// `literals` literals, a run of 63 copies of value, and `after` literals more.
std::vector<uint8_t> UpToARun(int literals, uint8_t value, int after) {
    std::vector<uint8_t> source;
    for (int i = 0; i < literals; ++i) source.push_back(static_cast<uint8_t>(1 + i % 150));
    source.insert(source.end(), {0xC0 | 63, value});
    for (int i = 0; i < after; ++i) source.push_back(static_cast<uint8_t>(0x20 + i));
    return source;
}

// Run-length units on lines that start in bank 1 and may cross into bank 2. The bytes expected
// are the unit as the format decodes it, laid from the line's offset on through video memory.
TEST_F(BankedRows, CrossingRunLengthLinesStoreWhereVideoMemoryGoesOn) {
    struct Case {
        const char* fault;
        std::vector<uint8_t> source;
        uint16_t offset;
        int16_t store, length;
    } cases[] = {
        {"the window's end inside literals", {1, 2, 3, 4, 5, 6, 7, 8}, 0xFFFC, 8, 8},
        {"the store count cut in the next bank, inside a run",
         {0xC0 | 40, 0x77, 9, 9},
         0xFFF0,
         20,
         42},
        {"the store count reached before the window's end",
         {0xC0 | 63, 0x33, 0x01},
         0xFF00,
         16,
         64},
        {"the last stored byte at 0xFFFF, inside a run", {0xC0 | 20, 0x5A}, 0xFFF0, 16, 20},
        {"a run from one bank into the next", {0x10, 0xC0 | 10, 0x21, 0x11}, 0xFFFE, 12, 12},
        // Line 408 of a VESA screen of 641 bytes a line: 616 bytes to the window's end, 25 after.
        {"a run past the window's end and the store count", UpToARun(600, 0x77, 37), 0xFD98, 641,
         700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        for (uint32_t at = 0x1FF00; at < 0x20100; ++at) {  // the lines' span, cleared
            SetBank(static_cast<uint8_t>(at >> 16));
            v_.Machine().Write(pcsim::Machine::Physical(WINDOW, static_cast<uint16_t>(at)), 0);
        }
        PutSource(c.source);
        size_t consumed = 0;
        const std::vector<uint8_t> decoded =
            format::DecodeUnit(c.source, consumed, static_cast<size_t>(c.length));
        SetBank(1);
        EXPECT_EQ(DecodeBankedRunRow({0, SOURCE}, {c.offset, WINDOW}, static_cast<uint16_t>(c.store),
                                     static_cast<uint16_t>(c.length)),
                  consumed);
        const uint32_t end = 0x10000u + c.offset + static_cast<uint16_t>(c.store);
        EXPECT_EQ(Viewer().current_bank, end > 0x1FFFF ? 2 : 1);
        for (uint32_t i = 0; i <= static_cast<uint16_t>(c.store); ++i) {
            const uint32_t at = 0x10000u + c.offset + i;
            const uint8_t expected = i < static_cast<uint16_t>(c.store) ? decoded[i] : 0;
            ASSERT_EQ(At(static_cast<uint8_t>(at >> 16), static_cast<uint16_t>(at)), expected)
                << "byte " << i;
        }
    }
}

// The map mask writes of each row of a planar picture, as (index, value) pairs at 0x3C4/0x3C5.
// Depths the format refuses are written over a 2-bit picture's header.
std::vector<uint8_t> MapMasksOfFirstRow(int bits) {
    ViewerOnMachine v(*pcsim::ConfigForDisplay("vga"),
                      testing_support::BlankPicture(80, 2, bits > 0 ? bits : 2), "/VGA");
    picture::Header().bits_per_pixel = static_cast<int16_t>(bits);
    Viewer().display_code = DISPLAY_VGA;
    Viewer().geometry = ScreenGeometry{640, 480, 80, WINDOW};
    v.Record().Clear();
    DrawPicture();
    std::vector<uint8_t> masks;
    const auto& events = v.Record().Events();
    for (size_t i = 0; i + 1 < events.size(); ++i)
        if (events[i].kind == pcsim::EventKind::PORT_OUT && events[i].port == 0x3C4 &&
            events[i].value == 0x02 && events[i + 1].port == 0x3C5)
            masks.push_back(static_cast<uint8_t>(events[i + 1].value));
    masks.resize(masks.size() / 2);  // two rows drawn; keep the first
    return masks;
}

TEST(DisplayLoop, PlanarRowsEnableOnePlaneAtATime) {
    EXPECT_EQ(MapMasksOfFirstRow(4), (std::vector<uint8_t>{0x01, 0x02, 0x04, 0x08, 0x0F}));
    EXPECT_EQ(MapMasksOfFirstRow(3), (std::vector<uint8_t>{0x01, 0x02, 0x04, 0x0F}));
    EXPECT_EQ(MapMasksOfFirstRow(2), (std::vector<uint8_t>{0x01, 0x02, 0x0F}));
    // A header of 0 or fewer bits per pixel names rows of no planes.
    EXPECT_EQ(MapMasksOfFirstRow(0), (std::vector<uint8_t>{0x0F}));
    EXPECT_EQ(MapMasksOfFirstRow(-1), (std::vector<uint8_t>{0x0F}));
}

TEST(DisplayLoop, DrawsNoMoreRowsThanTheScreenHasLines) {
    struct Case {
        int height;
        int16_t screen_lines;
        int16_t drawn;
    } cases[] = {{480, 350, 350}, {100, 480, 100}, {1, 200, 1}};
    for (const Case& c : cases) {
        ViewerOnMachine v(*pcsim::ConfigForDisplay("vga"),
                          testing_support::BlankPicture(8, c.height, 1));
        Viewer().display_code = DISPLAY_EGA;
        Viewer().geometry = ScreenGeometry{640, c.screen_lines, 80, WINDOW};
        DrawPicture();
        EXPECT_EQ(Viewer().cursor.row_index, c.drawn)
            << c.height << " rows on " << c.screen_lines << " lines";
    }
}

TEST(DisplayLoop, RawRowsWalkTheSourceInSixteenByteSteps) {
    ViewerOnMachine v(*pcsim::ConfigForDisplay("vga"), testing_support::BlankPicture(640, 3, 8));
    Viewer().display_code = DISPLAY_VGA;
    Viewer().geometry = ScreenGeometry{320, 200, 320, WINDOW};
    const uint16_t start =
        picture::PictureDataOffset(static_cast<uint16_t>(viewer_stub_image_size));
    picture::Header().picture_data_offset = start;
    DrawPicture();
    // After three rows of 640: the offset keeps its low 4 bits plus 640, the rest is in the
    // segment.
    uint32_t expected = pcsim::Machine::Physical(pc::CodeSegment(), start) + 3 * 640;
    uint32_t actual =
        pcsim::Machine::Physical(Viewer().cursor.source_segment, Viewer().cursor.source_offset);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(Viewer().cursor.source_offset, (start & 0x0F) + 640 + 0);
}

}  // namespace
