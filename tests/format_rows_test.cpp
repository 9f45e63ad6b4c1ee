// Row layouts: unit sizes per bits per pixel, bit and plane packing, whole pictures both ways.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "described_picture.hpp"
#include "format/error.hpp"
#include "format/rows.hpp"

namespace {

using testing_support::Described;

using Bytes = std::vector<uint8_t>;

constexpr int RAW = 1;
constexpr int RLE = picture::COMPRESSION_RLE;

TEST(FormatRows, UnitGeometryFollowsBitsPerPixel) {
    const struct {
        int bits_per_pixel, width, bytes_per_row;
        int units;
        size_t unit_length, raw_row;
    } cases[] = {
        {1, 640, 80, 1, 80, 80},  // monochrome: the bytes-per-row field
        {3, 10, 999, 3, 2, 6},    // planar ignores bytes per row
        {4, 640, 1, 4, 80, 320},    {2, 9, 0, 2, 2, 4},
        {5, 100, 104, 1, 104, 104},  // 5 bits per pixel is one byte per pixel
        {8, 640, 640, 1, 640, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits_per_pixel << " bpp, width " << c.width);
        const format::PictureDescription pic =
            Described(c.width, 3, c.bits_per_pixel, RAW, c.bytes_per_row);
        EXPECT_EQ(format::UnitsPerRow(pic), c.units);
        EXPECT_EQ(format::UnitLength(pic), c.unit_length);
        EXPECT_EQ(format::RawRowSize(pic), c.raw_row);
        const Bytes blank(static_cast<size_t>(c.width) * 3, 0);
        EXPECT_EQ(format::EncodeRows(pic, blank).size(), 3 * c.raw_row);
    }
}

TEST(FormatRows, MonochromePacksBitSevenLeftmost) {
    const Bytes pixels = {1, 0, 0, 0, 0, 0, 0, 9, 1};
    EXPECT_EQ(format::PackMonochromeRow(pixels, 2), (Bytes{0x81, 0x80}));
    EXPECT_EQ(format::PackMonochromeRow(pixels, 3), (Bytes{0x81, 0x80, 0x00}));
    EXPECT_THROW(format::PackMonochromeRow(pixels, 1), format::Error);
}

TEST(FormatRows, PlanarRowHoldsPlaneZeroFirst) {
    // Width 10, 3 planes: two bytes per plane; bits worked out by hand from the indices.
    const Bytes indices = {0, 1, 2, 3, 4, 5, 6, 7, 7, 5};
    EXPECT_EQ(format::PackPlanarRow(indices, 3), (Bytes{0x55, 0xC0, 0x33, 0x80, 0x0F, 0xC0}));
    EXPECT_THROW(format::PackPlanarRow(Bytes{8}, 3), format::Error);
}

TEST(FormatRows, RunLengthUnitsEndAtEveryPlaneRow) {
    // Every pixel 15 on 4 planes of 2 bytes: each plane row is its own run C2 FF, never one
    // long run over planes or rows.
    const format::PictureDescription pic = Described(16, 2, 4, RLE, 0);
    const Bytes indices(32, 15);
    Bytes expected;
    for (int unit = 0; unit < 8; ++unit) expected.insert(expected.end(), {0xC2, 0xFF});
    EXPECT_EQ(format::EncodeRows(pic, indices), expected);
}

TEST(FormatRows, EncodeRefusesPixelsTheLayoutCannotHold) {
    EXPECT_THROW(format::EncodeRows(Described(2, 1, 1, RAW, 1), Bytes{0, 2}), format::Error);
    EXPECT_THROW(format::EncodeRows(Described(2, 1, 5, RAW, 2), Bytes{31, 32}), format::Error);
    EXPECT_THROW(format::EncodeRows(Described(3, 1, 8, RAW, 2), Bytes{1, 2, 3}),
                 format::Error);  // row too short
    EXPECT_THROW(format::EncodeRows(Described(9, 1, 1, RAW, 1), Bytes(9, 1)), format::Error);
    EXPECT_THROW(format::EncodeRows(Described(2, 2, 8, RAW, 2), Bytes{1, 2, 3}),
                 format::Error);  // not 2 by 2
    EXPECT_THROW(format::EncodeRows(Described(2, 1, 0, RAW, 2), Bytes{0, 0}), format::Error);
    EXPECT_NO_THROW(format::EncodeRows(Described(2, 1, 8, RAW, 2), Bytes{0, 255}));
}

// Random images through every layout and both codings: decoding gives the image back, with
// the pixels that the rows carry past the width left at zero.
TEST(FormatRows, PicturesRoundTrip) {
    const format::PictureDescription pics[] = {
        Described(13, 5, 1, RAW, 3),  Described(13, 5, 1, RLE, 3),  Described(10, 4, 2, RAW, 0),
        Described(17, 4, 3, RLE, 7),  Described(640, 3, 4, RLE, 0), Described(100, 6, 5, RLE, 104),
        Described(70, 6, 8, RAW, 70), Described(70, 9, 8, RLE, 75),
    };
    std::mt19937 random(3);
    for (const format::PictureDescription& pic : pics) {
        SCOPED_TRACE(testing::Message()
                     << pic.width << "x" << pic.height << " " << pic.bits_per_pixel
                     << " bpp, compression " << pic.compression);
        const int values = 1 << std::min(pic.bits_per_pixel, 8);
        Bytes indices(static_cast<size_t>(pic.width * pic.height));
        for (uint8_t& index : indices)
            index = random() % 4 == 0 ? static_cast<uint8_t>(values - 1) : random() % values;
        const Bytes rows = format::EncodeRows(pic, indices);
        const format::IndexImage image = format::DecodePixels(pic, rows);
        ASSERT_EQ(image.width, format::PixelsPerRow(pic));
        ASSERT_EQ(image.height, pic.height);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < image.width; ++x)
                ASSERT_EQ(image.indices[y * image.width + x],
                          x < pic.width ? indices[y * pic.width + x] : 0)
                    << "pixel (" << x << ", " << y << ")";
        const format::RowExtent extent = format::MeasureRows(pic, rows);
        EXPECT_EQ(extent.complete_rows, pic.height);
        EXPECT_EQ(extent.size, rows.size());
    }
}

TEST(FormatRows, MeasureStopsAtTheIncompleteRow) {
    // Rows of 8 equal bytes code as C8 v: two bytes each.
    const format::PictureDescription pic = Described(8, 4, 8, RLE, 8);
    Bytes rows = format::EncodeRows(pic, Bytes(32, 0x21));
    ASSERT_EQ(rows.size(), 8u);
    rows.resize(5);
    const format::RowExtent extent = format::MeasureRows(pic, rows);
    EXPECT_EQ(extent.complete_rows, 2);
    EXPECT_EQ(extent.size, 4u);
    EXPECT_EQ(extent.row_sizes, (std::vector<size_t>{2, 2}));
    EXPECT_THROW(format::DecodeRows(pic, rows), format::Error);
}

}  // namespace
