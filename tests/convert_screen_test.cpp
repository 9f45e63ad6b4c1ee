// A photo made for each target, run on the simulated PC: the screen is what the picture calls
// for by the display's rules, and it looks like the photo.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "convert/conversion.hpp"
#include "convert/load.hpp"
#include "expected_screen.hpp"
#include "pcsim/config.hpp"
#include "sim_support.hpp"

namespace {

using testing_support::AsScannedBy;
using testing_support::ExpectedScreen;
using testing_support::ScreenMode;

constexpr int ENTER_STATUS = 0x0D;  // the simulated PC presses Enter when the viewer waits

// The file make writes: raw or run-length rows, whichever is smaller.
std::vector<uint8_t> FileOf(const convert::IndexedPicture& p) {
    format::PictureDescription pic;
    pic.width = p.width;
    pic.height = p.height;
    pic.bits_per_pixel = p.bits_per_pixel;
    pic.bytes_per_row = picture::BytesPerRow(p.width, p.bits_per_pixel);
    pic.palette = p.palette;
    pic.signature = "screen test";
    pic.compression = 1;
    std::vector<uint8_t> raw = format::EncodeRows(pic, p.indices);
    pic.compression = picture::COMPRESSION_RLE;
    std::vector<uint8_t> rle = format::EncodeRows(pic, p.indices);
    if (raw.size() <= rle.size()) pic.compression = 1;
    return format::BuildPictureExecutable(testing_support::Stub(), pic,
                                          raw.size() <= rle.size() ? raw : rle);
}

convert::LinearImage LinearOf(const pcsim::Image& screen, int width, int height) {
    convert::LinearImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const pcsim::Rgb c = screen.At(x, y);
            image.At(x, y) = convert::LinearFrom({c.r, c.g, c.b});
        }
    return image;
}

TEST(ConvertScreen, APhotoShowsOnEveryDisplayItsTargetShowsOn) {
    const convert::SourceImage rose =
        convert::LoadImage(std::string(FIXTURES_DIR) + "/formats/rose.jpg");
    struct Case {
        const char* target;
        const char* display;
        const char* tail;  // the viewer's switches: none, it finds each display itself
        ScreenMode mode;
        double most_delta_e;  // the screen against the fitted photo, where both have it
    } cases[] = {
        {"cga", "cga", "", ScreenMode::CGA_06, 0.2},
        {"cga", "ega", "", ScreenMode::EGA_10, 0.2},
        {"cga", "vga", "", ScreenMode::VGA_12, 0.2},
        {"hercules", "hercules", "", ScreenMode::HERCULES_720, 0.25},
        {"ega", "ega", "", ScreenMode::EGA_10, 0.03},
        {"ega", "vga", "", ScreenMode::VGA_12, 0.03},
        {"vga16", "vga", "", ScreenMode::VGA_12, 0.03},
        {"vga16", "paradise", "", ScreenMode::VGA_12, 0.03},
        {"vga16", "ega", "", ScreenMode::EGA_10, 0.1},
        {"vga", "vga", "", ScreenMode::VGA_13, 0.01},
        {"vga", "vesa", "", ScreenMode::VGA_13, 0.01},
        {"svga", "vesa", "", ScreenMode::SUPER_VGA_640, 0.01},
        {"svga", "tseng", "", ScreenMode::SUPER_VGA_640, 0.01},
        {"svga", "vga", "", ScreenMode::VGA_13, 0.01},
    };
    std::map<std::string, convert::Conversion> made_for;
    for (const Case& c : cases) {
        const std::string what = std::string(c.target) + " on " + c.display;
        if (!made_for.count(c.target)) {
            convert::ConversionOptions options;
            options.target = c.target;
            made_for[c.target] = convert::Convert(rose, options);
        }
        const convert::Conversion& made = made_for[c.target];
        const std::vector<uint8_t> file = FileOf(made.picture);

        std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(c.display);
        ASSERT_TRUE(config) << c.display;
        const host::ViewerRun run = testing_support::RunOnSim(file, *config, c.tail);
        ASSERT_EQ(testing_support::Status(run), ENTER_STATUS)
            << what << ": " << run.Result().output;
        ASSERT_TRUE(testing_support::ScreenAtWait(run)) << what;
        const pcsim::Image& screen = *testing_support::ScreenAtWait(run);
        EXPECT_TRUE(testing_support::SameScreen(
            screen, AsScannedBy(c.display, c.mode, ExpectedScreen(file, c.mode))))
            << what;

        // The part of the picture that the screen holds, against the photo fitted to the
        // target: a wrong palette, a negative or a shifted picture is far from it.
        const convert::Target& t = *made.target;
        const int width = std::min(t.width, screen.width);
        const int lines = std::min(t.height, screen.height);
        const convert::LinearImage fitted = convert::FitOnCanvas(
            rose, t.width, t.height, t.pixel_aspect, convert::Fit::CONTAIN, {0, 0, 0});
        convert::LinearImage part(width, lines);
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x) part.At(x, y) = fitted.At(x, y);
        EXPECT_LT(convert::MeanDeltaE(part, LinearOf(screen, width, lines)), c.most_delta_e)
            << what;
    }
}

}  // namespace
