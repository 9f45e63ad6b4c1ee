// picexe sheet: every display kind's screen of one picture, each where the sheet says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "convert/png.hpp"
#include "picexe_process.hpp"

namespace {

namespace fs = std::filesystem;

int Picexe(const std::vector<std::string>& args) {
    const testing_support::PicexeOutcome o = testing_support::RunPicexe(args);
    EXPECT_EQ(o.err, "");
    return o.code;
}

struct Rgb {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 3]; }
};

Rgb Read(const fs::path& png) {
    Rgb image;
    image.pixels = convert::ReadRgbPng(png, image.width, image.height);
    return image;
}

TEST(PicexeSheet, EachTileIsTheScreenOfItsDisplayAtFourToThree) {
    const fs::path dir = fs::temp_directory_path() / ("picexe_sheet_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string picture = (dir / "ROSE.EXE").string();
    ASSERT_EQ(Picexe({"make", (fs::path(FIXTURES_DIR) / "formats" / "rose.jpg").string(),
                      "--target", "vga16", "-o", picture}),
              0);
    ASSERT_EQ(Picexe({"sheet", picture, "-o", (dir / "sheet.png").string()}), 0);
    ASSERT_EQ(Picexe({"run", picture, "--display", "vga", "--args", "/VGA", "-o",
                      (dir / "vga.png").string()}),
              0);
    const Rgb sheet = Read(dir / "sheet.png"), vga = Read(dir / "vga.png");
    fs::remove_all(dir);

    // Tiles of 320 x 240 under a 24-pixel label, 8 apart, four a row: CGA detected and
    // forced, Hercules detected and forced, then EGA, and VGA forced is the eighth.
    constexpr int TILE_W = 320, TILE_H = 240, LABEL = 24, GAP = 8;
    ASSERT_EQ(sheet.width, GAP + 4 * (TILE_W + GAP));
    auto tile_origin = [&](int index, int& left, int& top) {
        left = GAP + (index % 4) * (TILE_W + GAP);
        top = GAP + (index / 4) * (LABEL + TILE_H + GAP) + LABEL;
    };
    int left = 0, top = 0;
    tile_origin(7, left, top);
    ASSERT_EQ(vga.width, 640);
    ASSERT_EQ(vga.height, 480);
    for (int y = 0; y < TILE_H; ++y)
        for (int x = 0; x < TILE_W; ++x)
            ASSERT_EQ(std::memcmp(sheet.At(left + x, top + y), vga.At(2 * x + 1, 2 * y + 1), 3), 0)
                << "VGA tile at " << x << ", " << y;

    // CGA cannot show 4 bits: its tile holds no picture, only the viewer's words.
    tile_origin(1, left, top);
    const uint8_t* corner = sheet.At(left + 2, top + 2);
    for (int y = 0; y < TILE_H / 3; ++y)
        for (int x = 0; x < TILE_W; ++x)
            ASSERT_EQ(std::memcmp(sheet.At(left + x, top + y), corner, 3), 0) << x << ", " << y;
}

}  // namespace
