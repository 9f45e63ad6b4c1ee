// A photo made for each target, run on the simulated PC: the screen is what the picture calls
// for by the display's rules, and it looks like the photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "convert/conversion.hpp"
#include "convert/load.hpp"
#include "expected_screen.hpp"
#include "pcsim/config.hpp"
#include "sim_support.hpp"
#include "source_images.hpp"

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

// The source made with these options and run on the display: the conversion and the screen
// as the viewer waits.
struct Made {
    convert::Conversion made;
    pcsim::Image screen;
};
Made MadeAndShown(const convert::SourceImage& source, const convert::ConversionOptions& options,
                  const std::string& display) {
    Made m{convert::Convert(source, options), {}};
    const host::ViewerRun run =
        testing_support::RunOnSim(FileOf(m.made.picture), *pcsim::ConfigForDisplay(display), "");
    EXPECT_EQ(testing_support::Status(run), ENTER_STATUS) << run.Result().output;
    if (const pcsim::Image* screen = testing_support::ScreenAtWait(run)) m.screen = *screen;
    return m;
}

convert::ConversionOptions Options(const char* target, convert::Srgb8 background,
                                   convert::Scale scale = convert::Scale::AUTO) {
    convert::ConversionOptions options;
    options.target = target;
    options.background = background;
    options.scale = scale;
    return options;
}

bool Is(const pcsim::Rgb& shown, convert::Srgb8 colour) {
    return shown.r == colour.r && shown.g == colour.g && shown.b == colour.b;
}

size_t CountOf(const pcsim::Image& screen, convert::Srgb8 colour) {
    return std::count_if(screen.pixels.begin(), screen.pixels.end(),
                         [&](const pcsim::Rgb& p) { return Is(p, colour); });
}

TEST(ConvertScreen, AnImageOfFewColoursShowsEveryOneAndItsMarginsAreTheBackground) {
    // Every colour here is one the DAC and the EGA show exactly, so the screen must hold each of
    // them as it is. A palette that counts only the source's colours gives one entry to the
    // margin and loses one of them, and blends of the scaling turn white cream.
    using namespace testing_support;
    const convert::Srgb8 slate{0x41, 0x82, 0xC3};
    struct Case {
        const char* what;
        convert::SourceImage source;
        convert::ConversionOptions options;
        const char* display;
        int white_x, white_y;  // a screen pixel inside the source's white, or -1
    } cases[] = {
        {"the banner by default", Banner(), Options("auto", BLACK), "vga", 8, 168},
        {"the banner on slate", Banner(), Options("auto", slate), "vga", 8, 168},
        {"the banner on the EGA", Banner(), Options("ega", BLACK), "ega", 8, 125},
        {"the banner smoothly on 256 colours", Banner(), Options("vga", slate),
         "vga", 4, 70},
        {"six pixels by default", SixPixels(), Options("auto", BLACK), "vga", -1, -1},
        {"six pixels on slate", SixPixels(), Options("auto", slate), "vga", -1, -1},
        {"six pixels smoothly", SixPixels(), Options("vga16", slate, convert::Scale::SMOOTH),
         "vga", -1, -1},
        {"six pixels on the EGA", SixPixels(), Options("ega", BLACK), "ega", -1, -1},
    };
    for (const Case& c : cases) {
        const Made m = MadeAndShown(c.source, c.options, c.display);
        ASSERT_GT(m.screen.pixels.size(), 0u) << c.what;
        std::vector<convert::Srgb8> colours;
        for (size_t i = 0; i < c.source.Pixels(); ++i) {
            const convert::Srgb8 colour{c.source.rgba[i * 4], c.source.rgba[i * 4 + 1],
                                        c.source.rgba[i * 4 + 2]};
            if (std::find(colours.begin(), colours.end(), colour) == colours.end())
                colours.push_back(colour);
        }
        for (convert::Srgb8 colour : colours)
            EXPECT_GT(CountOf(m.screen, colour), 0u)
                << c.what << ": " << int{colour.r} << "," << int{colour.g} << "," << int{colour.b}
                << " is not on the screen";
        // Every source is wider than the screen's shape: the first and last lines are margin.
        for (int x = 0; x < m.made.picture.width; ++x) {
            ASSERT_TRUE(Is(m.screen.At(x, 0), c.options.background)) << c.what << " at " << x;
            ASSERT_TRUE(Is(m.screen.At(x, m.made.picture.height - 1), c.options.background))
                << c.what << " at " << x;
        }
        if (c.white_x >= 0) {
            EXPECT_TRUE(Is(m.screen.At(c.white_x, c.white_y), WHITE)) << c.what << ": white";
        }
    }
}

TEST(ConvertScreen, PixelArtShowsEachSourcePixelAsABlockOfOneColour) {
    // Scaled smoothly, the pixels blur into each other; dithered at the screen's resolution, a
    // block is a speckle. Each block must be one colour, the same size, nearly square on the
    // monitor (the mode's pixel shape, height over width, corrected in whole numbers) and the
    // blocks centred.
    using namespace testing_support;
    const convert::SourceImage rose =
        convert::LoadImage(std::string(FIXTURES_DIR) + "/formats/rose.jpg");
    struct Case {
        const char* what;
        convert::SourceImage source;
        convert::ConversionOptions options;
        const char* display;
        double pixel_shape;  // of the mode's pixels on a 4:3 monitor
        bool same_colours;   // each block is its source pixel's colour
    } cases[] = {
        {"six pixels by default", SixPixels(), Options("auto", BLACK), "vga", 1.0, true},
        {"six pixels on 320 x 200", SixPixels(), Options("vga", BLACK), "vga", 1.2, true},
        {"six pixels on the EGA", SixPixels(), Options("ega", BLACK), "ega", 1.37, true},
        {"a photo, nearest on 320 x 200", rose, Options("vga", MAGENTA, convert::Scale::NEAREST),
         "vga", 1.2, false},
        {"a photo, nearest on 16 colours", rose,
         Options("vga16", MAGENTA, convert::Scale::NEAREST), "vga", 1.0, false},
    };
    for (const Case& c : cases) {
        const Made m = MadeAndShown(c.source, c.options, c.display);
        const int width = m.made.picture.width, height = m.made.picture.height;
        ASSERT_GE(m.screen.width, width) << c.what;
        // The source's box: every pixel that is not the margin's colour.
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!Is(m.screen.At(x, y), c.options.background))
                    left = std::min(left, x), right = std::max(right, x),
                    top = std::min(top, y), bottom = std::max(bottom, y);
        const int across = right - left + 1, down = bottom - top + 1;
        ASSERT_EQ(across % c.source.width, 0) << c.what << ": " << across << " across";
        ASSERT_EQ(down % c.source.height, 0) << c.what << ": " << down << " down";
        const int block_width = across / c.source.width, block_height = down / c.source.height;
        EXPECT_GE(block_width, 2) << c.what;
        const double shape = block_width / (block_height * c.pixel_shape);
        EXPECT_GT(shape, 0.85) << c.what << ": " << block_width << " x " << block_height;
        EXPECT_LT(shape, 1.18) << c.what << ": " << block_width << " x " << block_height;
        EXPECT_LE(std::abs(left - (width - right - 1)), 1) << c.what << ": centred across";
        EXPECT_LE(std::abs(top - (height - bottom - 1)), 1) << c.what << ": centred down";
        int mottled = 0;
        for (int sy = 0; sy < c.source.height; ++sy)
            for (int sx = 0; sx < c.source.width; ++sx) {
                const pcsim::Rgb first =
                    m.screen.At(left + sx * block_width, top + sy * block_height);
                bool uniform = true;
                for (int y = 0; y < block_height; ++y)
                    for (int x = 0; x < block_width; ++x)
                        uniform &= m.screen.At(left + sx * block_width + x,
                                               top + sy * block_height + y) == first;
                mottled += !uniform;
                if (c.same_colours) {
                    const uint8_t* p = &c.source.rgba[(sy * c.source.width + sx) * 4];
                    EXPECT_TRUE(Is(first, {p[0], p[1], p[2]})) << c.what << ": " << sx << "," << sy;
                }
            }
        EXPECT_EQ(mottled, 0) << c.what << ": blocks of more than one colour";
    }
}

TEST(ConvertScreen, AnImageOfAScreensSizeIsThatScreenPixelForPixel) {
    // Its own pixels, in colours the display shows exactly: nothing to letterbox for the pixel
    // shape, nothing to dither; auto picks the target of that size.
    using namespace testing_support;
    auto black_and_white = [](int x, int y) { return (x / 3 + y / 2) % 2 ? WHITE : BLACK; };
    struct Case {
        const char* what;
        convert::SourceImage source;
        const char* target;
        const char* display;
        const char* made_for;
    } cases[] = {
        {"the EGA's colours, for ega", Squares(640, 350, 16, true), "ega", "ega", "ega"},
        {"the EGA's colours, by auto", Squares(640, 350, 16, true), "auto", "ega", "ega"},
        {"16 colours at 640 x 480, by auto", Squares(640, 480, 16), "auto", "vga", "vga16"},
        {"200 colours at 640 x 480, by auto", Squares(640, 480, 200), "auto", "vesa", "svga"},
        {"200 colours at 320 x 200, by auto", Squares(320, 200, 200), "auto", "vga", "vga"},
        {"200 colours at 320 x 200, for vga", Squares(320, 200, 200), "vga", "vga", "vga"},
        {"black and white at 640 x 200, by auto", Drawn(640, 200, black_and_white), "auto", "cga",
         "cga"},
        {"black and white at 720 x 348, by auto", Drawn(720, 348, black_and_white), "auto",
         "hercules", "hercules"},
    };
    for (const Case& c : cases) {
        const Made m = MadeAndShown(c.source, Options(c.target, BLACK), c.display);
        EXPECT_STREQ(m.made.target->name, c.made_for) << c.what;
        ASSERT_EQ(m.screen.width, c.source.width) << c.what;
        ASSERT_EQ(m.screen.height, c.source.height) << c.what;
        size_t changed = 0;
        for (int y = 0; y < c.source.height; ++y)
            for (int x = 0; x < c.source.width; ++x) {
                const uint8_t* p = &c.source.rgba[(static_cast<size_t>(y) * c.source.width + x) * 4];
                changed += !Is(m.screen.At(x, y), {p[0], p[1], p[2]});
            }
        EXPECT_EQ(changed, 0u) << c.what << ": of " << c.source.Pixels() << " pixels";
    }
}

TEST(ConvertScreen, AutoMakesAPhotoThatAPlainVgaShowsWhole) {
    // A photo larger than the VGA's 320 x 200 goes to it, not to a super VGA mode that a plain
    // VGA shows only in part; the choice says what --target svga would give.
    const convert::SourceImage photo = testing_support::RoseAt(800, 600);
    const Made m = MadeAndShown(photo, Options("auto", testing_support::BLACK), "vga");
    EXPECT_STREQ(m.made.target->name, "vga");
    EXPECT_NE(m.made.choice.find("--target svga"), std::string::npos) << m.made.choice;
    EXPECT_EQ(m.made.picture.width, m.screen.width);
    EXPECT_EQ(m.made.picture.height, m.screen.height);
    const convert::LinearImage fitted =
        convert::FitOnCanvas(photo, 320, 200, 1.2f, convert::Fit::CONTAIN, {0, 0, 0});
    EXPECT_LT(convert::MeanDeltaE(fitted, LinearOf(m.screen, 320, 200)), 0.01);
}

}  // namespace

namespace {

// The mean light of a screen's part, in linear light (luminance).
double MeanLight(const pcsim::Image& screen, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const pcsim::Rgb c = screen.At(x, y);
            sum += convert::Luminance(convert::LinearFrom({c.r, c.g, c.b}));
        }
    return sum / (static_cast<double>(width) * height);
}

convert::SourceImage Flat(int width, int height, convert::Srgb8 c) {
    convert::SourceImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, 255});
    return image;
}

}  // namespace

TEST(ConvertScreen, AFlatToneGivesOffItsSourcesLightAtEveryDepth) {
    // Dithering must light the screen as much as the source, in linear light: a refinement
    // that judged dots badly lifted the shadows of black and white pictures to one texture and
    // turned the darkest greys black. Each patch is a picture smaller than the screen, which
    // shows it at the top left.
    constexpr int WIDTH = 200, HEIGHT = 120;
    struct Depth {
        const char* target;
        int bits;
        const char* display;
        ScreenMode mode;
    } depths[] = {
        {"cga", 0, "cga", ScreenMode::CGA_06},          {"hercules", 0, "hercules", ScreenMode::HERCULES_720},
        {"ega", 0, "ega", ScreenMode::EGA_10},          {"ega", 2, "ega", ScreenMode::EGA_10},
        {"ega", 1, "ega", ScreenMode::EGA_10},          {"vga16", 0, "vga", ScreenMode::VGA_12},
        {"vga16", 3, "vga", ScreenMode::VGA_12},        {"vga16", 2, "vga", ScreenMode::VGA_12},
        {"vga16", 1, "vga", ScreenMode::VGA_12},
    };
    const uint8_t tones[] = {8, 12, 24, 40, 64, 96, 128, 170, 210, 240, 250};
    for (const Depth& d : depths) {
        // The light of a patch as the display shows it: a monochrome adapter's "on" may be
        // dimmer than white, so each screen is measured against a white patch's.
        auto screen_light = [&](uint8_t tone) {
            convert::ConversionOptions options;
            options.target = d.target;
            options.bits = d.bits;
            options.width = WIDTH;
            options.height = HEIGHT;
            const convert::Conversion made =
                convert::Convert(Flat(WIDTH, HEIGHT, {tone, tone, tone}), options);
            std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(d.display);
            EXPECT_TRUE(config) << d.display;
            const host::ViewerRun run =
                testing_support::RunOnSim(FileOf(made.picture), *config, "");
            const pcsim::Image* screen = testing_support::ScreenAtWait(run);
            EXPECT_TRUE(screen) << d.target << " " << int{tone};
            return screen ? MeanLight(*screen, WIDTH, HEIGHT) : -1.0;
        };
        const double white = screen_light(255);
        for (uint8_t tone : tones) {
            const std::string what = std::string(d.target) + " at " + std::to_string(d.bits) +
                                     " bits, grey " + std::to_string(tone);
            const double light = screen_light(tone) / white;
            const double source = convert::LinearFromByte(tone);
            EXPECT_NEAR(light, source, 0.05 * source) << what;
        }
    }
}

namespace {

// The screen of a picture made for the EGA, shown on an EGA.
pcsim::Image EgaScreen(const convert::SourceImage& source) {
    convert::ConversionOptions options;
    options.target = "ega";
    const convert::Conversion made = convert::Convert(source, options);
    std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay("ega");
    EXPECT_TRUE(config);
    const host::ViewerRun run = testing_support::RunOnSim(FileOf(made.picture), *config, "");
    const pcsim::Image* screen = testing_support::ScreenAtWait(run);
    EXPECT_TRUE(screen);
    return screen ? *screen : pcsim::Image{};
}

}  // namespace

TEST(ConvertScreen, GreysStayGreyOnTheEga) {
    // A grey photo: the medoids of its greys were tinted EGA colours, and dithering mixed pink
    // with teal to make its greys. A dark, faintly tinted gradient: near black, the EGA's next
    // colours are dark red and dark green, dotted in as colour noise.
    convert::SourceImage rose = convert::LoadImage(std::string(FIXTURES_DIR) + "/formats/rose.jpg");
    for (size_t i = 0; i < rose.Pixels(); ++i) {
        uint8_t* p = &rose.rgba[i * 4];
        const uint8_t grey =
            convert::ByteFromLinear(convert::Luminance(convert::LinearFrom({p[0], p[1], p[2]})));
        p[0] = p[1] = p[2] = grey;
    }
    convert::SourceImage night;
    night.width = 320;
    night.height = 200;
    for (int y = 0; y < night.height; ++y)
        for (int x = 0; x < night.width; ++x) {
            const uint8_t v = static_cast<uint8_t>(x * 40 / night.width);
            night.rgba.insert(night.rgba.end(), {v, static_cast<uint8_t>(v + v / 8),
                                                 static_cast<uint8_t>(v + v / 4), 255});
        }
    const struct {
        const char* name;
        const convert::SourceImage& source;
    } cases[] = {{"grey rose", rose}, {"night", night}};
    for (const auto& c : cases) {
        const pcsim::Image screen = EgaScreen(c.source);
        int coloured = 0;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x) {
                const pcsim::Rgb p = screen.At(x, y);
                coloured += p.r != p.g || p.g != p.b;
            }
        EXPECT_EQ(coloured, 0) << c.name;
    }
}

TEST(ConvertScreen, SmallSaturatedInksKeepTheirColourOnTheEga) {
    // A dark terminal's screen: text in the fifteen colours of its palette on black, strokes
    // smoothed at their edges. The edges' dark blends outnumber every ink, but each ink must
    // still show as itself.
    constexpr uint8_t INKS[15][3] = {
        {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00}, {0x00, 0x00, 0xAA},
        {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55},
        {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55}, {0x55, 0x55, 0xFF},
        {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
    convert::SourceImage terminal;
    terminal.width = 400;
    terminal.height = 240;
    terminal.rgba.assign(static_cast<size_t>(terminal.width) * terminal.height * 4, 0);
    for (size_t i = 3; i < terminal.rgba.size(); i += 4) terminal.rgba[i] = 255;
    for (int k = 0; k < 15; ++k)
        for (int y = 8 + k * 15; y < 8 + k * 15 + 7; ++y)
            for (int x = 10; x < 390; ++x) {
                const int phase = x % 6;  // a stroke of 3 pixels, its edges half lit, a gap
                const int on = phase < 3 ? 2 : phase == 3 || phase == 5 ? 1 : 0;
                const bool edge_row = y == 8 + k * 15 || y == 8 + k * 15 + 6;
                const int light = edge_row ? std::min(on, 1) : on;
                uint8_t* p = &terminal.rgba[(static_cast<size_t>(y) * terminal.width + x) * 4];
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(INKS[k][c] * light / 2);
            }
    const pcsim::Image screen = EgaScreen(terminal);
    std::map<uint32_t, int> shown;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
            const pcsim::Rgb p = screen.At(x, y);
            ++shown[uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b];
        }
    for (const auto& ink : INKS) {
        const uint32_t key = uint32_t{ink[0]} << 16 | uint32_t{ink[1]} << 8 | ink[2];
        // Each ink's full strokes cover about 0.8 % of the source; on screen at least a
        // quarter of that must be the ink itself.
        EXPECT_GE(shown[key], screen.width * screen.height / 500)
            << std::hex << "ink " << key;
    }
}

namespace {

// A ladybird on a leaf, `height` rows of 640: a red disc, lit from above, on a fifth of a
// percent of a picture of greens and a blue flower, each with a grain.
constexpr int LEAF_WIDTH = 640, LADYBIRD_RADIUS = 14;
constexpr int LadybirdY(int height) { return height / 3; }

convert::SourceImage Leaf(int height) {
    convert::SourceImage leaf;
    leaf.width = LEAF_WIDTH;
    leaf.height = height;
    uint32_t noise = 12345;
    auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < LEAF_WIDTH; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 27) - 16;
            const int dx = x - LEAF_WIDTH / 2, dy = y - LadybirdY(height);
            convert::Srgb8 c;
            if (dx * dx + dy * dy <= LADYBIRD_RADIUS * LADYBIRD_RADIUS) {
                const int lit = 70 + 50 * (LADYBIRD_RADIUS - dy) / LADYBIRD_RADIUS + grain;
                c = {byte(215 * lit / 120), byte(97 * lit / 120), byte(16 * lit / 120)};
            } else if (y > height * 2 / 3 && x < LEAF_WIDTH / 2) {
                c = {byte(110 + grain), byte(130 + 3 * grain), byte(200 + grain)};
            } else {
                c = {byte(40 + 90 * y / height + grain), byte(60 + 150 * x / LEAF_WIDTH + 2 * grain),
                     byte(30 + 60 * (x + y) / (LEAF_WIDTH + height) + grain)};
            }
            leaf.rgba.insert(leaf.rgba.end(), {c.r, c.g, c.b, 255});
        }
    return leaf;
}

}  // namespace

TEST(ConvertScreen, ASmallPartInAColourOfItsOwnKeepsItOnSixteenColours) {
    // By count the ladybird wins no colour of sixteen, and no blend of the greens and blues
    // mixes its red: it showed as a dull brown. Each picture is its screen's size, so the
    // screen holds the disc where the source has it; the disc's inside, as the eye blends
    // it, must show the source's red.
    const struct {
        const char* target;
        const char* display;
        int height;
    } cases[] = {{"vga16", "vga", 480}, {"ega", "ega", 350}};
    for (const auto& c : cases) {
        const convert::SourceImage leaf = Leaf(c.height);
        const Made m = MadeAndShown(leaf, Options(c.target, {0, 0, 0}), c.display);
        convert::Linear source_sum, shown_sum;
        int count = 0;
        constexpr int INSIDE = LADYBIRD_RADIUS - 2;
        for (int dy = -INSIDE; dy <= INSIDE; ++dy)
            for (int dx = -INSIDE; dx <= INSIDE; ++dx) {
                if (dx * dx + dy * dy > INSIDE * INSIDE) continue;
                const int x = LEAF_WIDTH / 2 + dx, y = LadybirdY(c.height) + dy;
                const uint8_t* s = &leaf.rgba[(static_cast<size_t>(y) * LEAF_WIDTH + x) * 4];
                const convert::Linear from = convert::LinearFrom({s[0], s[1], s[2]});
                const pcsim::Rgb p = m.screen.At(x, y);
                const convert::Linear shown = convert::LinearFrom({p.r, p.g, p.b});
                source_sum.r += from.r, source_sum.g += from.g, source_sum.b += from.b;
                shown_sum.r += shown.r, shown_sum.g += shown.g, shown_sum.b += shown.b;
                ++count;
            }
        auto mean = [count](convert::Linear sum) {
            return convert::OklabFrom({sum.r / count, sum.g / count, sum.b / count});
        };
        const float off = std::sqrt(convert::DistanceSquared(mean(source_sum), mean(shown_sum)));
        EXPECT_LT(off, 0.05f) << c.target;
    }
}
