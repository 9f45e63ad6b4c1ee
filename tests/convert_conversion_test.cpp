// Conversion: targets, fitting, palettes by each display's rules, dithering in linear light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "convert/conversion.hpp"
#include "convert/dither.hpp"
#include "convert/load.hpp"
#include "convert/palette.hpp"
#include "source_images.hpp"

namespace {

using convert::Fit;
using testing_support::Drawn;
using testing_support::RoseAt;
using testing_support::Squares;

// A source of one colour, or of two halves (left, right).
convert::SourceImage Plain(int width, int height, convert::Srgb8 left, convert::Srgb8 right,
                           uint8_t alpha = 255) {
    convert::SourceImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const convert::Srgb8 c = x < width / 2 ? left : right;
            image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, alpha});
        }
    return image;
}

convert::SourceImage Rose() {
    return convert::LoadImage(std::string(FIXTURES_DIR) + "/formats/rose.jpg");
}

convert::Conversion Made(const convert::SourceImage& source, const std::string& target,
                         int bits = 0) {
    convert::ConversionOptions options;
    options.target = target;
    options.bits = bits;
    return convert::Convert(source, options);
}

convert::Srgb8 Entry(const convert::IndexedPicture& p, int i) {
    return {p.palette[i * 3], p.palette[i * 3 + 1], p.palette[i * 3 + 2]};
}

TEST(ConvertConversion, EveryTargetMakesItsScreenWithColoursItsDisplayShowsExactly) {
    const convert::SourceImage rose = Rose();
    struct Case {
        const char* target;
        int width, height, bits;
    } cases[] = {{"cga", 640, 200, 1},   {"hercules", 720, 348, 1}, {"ega", 640, 350, 4},
                 {"vga16", 640, 480, 4}, {"vga", 320, 200, 8},      {"svga", 640, 480, 8}};
    for (const Case& c : cases) {
        const convert::Conversion made = Made(rose, c.target);
        const convert::IndexedPicture& p = made.picture;
        EXPECT_EQ(p.width, c.width) << c.target;
        EXPECT_EQ(p.height, c.height) << c.target;
        EXPECT_EQ(p.bits_per_pixel, c.bits) << c.target;
        const int entries = 1 << c.bits;
        EXPECT_LE(*std::max_element(p.indices.begin(), p.indices.end()), entries - 1) << c.target;
        EXPECT_GT(made.colours_used, entries / 2) << c.target << ": a photo uses its colours";
        for (int i = 0; i < entries && c.bits > 1; ++i) {
            const convert::Srgb8 e = Entry(p, i);
            for (uint8_t component : {e.r, e.g, e.b}) {
                if (std::string(c.target) == "ega")
                    EXPECT_EQ(convert::EgaShown(component), component)
                        << c.target << " entry " << i << ": the EGA and the VGA's DAC differ";
                else
                    EXPECT_EQ(convert::DacShownFor(component), component)
                        << c.target << " entry " << i << ": the DAC's shift loses bits";
            }
        }
    }
}

TEST(ConvertConversion, BlackAndWhiteKeepsDarkAtZeroAndLightAtOne) {
    // An indexed source whose palette lists white first: its indices are the negative.
    convert::SourceImage negative = Plain(64, 20, {0, 0, 0}, {255, 255, 255});
    convert::IndexedPicture indexed;
    indexed.width = 64, indexed.height = 20, indexed.bits_per_pixel = 1;
    indexed.palette[0] = indexed.palette[1] = indexed.palette[2] = 255;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) indexed.indices.push_back(x < 32 ? 1 : 0);
    negative.indexed = indexed;
    struct Case {
        const char* what;
        convert::SourceImage source;
        const char* target;
        int bits;
    } cases[] = {
        {"truecolour on cga", Plain(64, 20, {0, 0, 0}, {255, 255, 255}), "cga", 0},
        {"white-first palette on cga", negative, "cga", 0},
        {"white-first palette on hercules", negative, "hercules", 0},
        {"white-first palette on vga16 at 1 bit", negative, "vga16", 1},
    };
    for (const Case& c : cases) {
        convert::ConversionOptions options;
        options.target = c.target;
        options.bits = c.bits;
        options.fit = Fit::STRETCH;
        const convert::IndexedPicture p = convert::Convert(c.source, options).picture;
        ASSERT_EQ(p.bits_per_pixel, 1) << c.what;
        const int middle = p.height / 2;
        EXPECT_EQ(p.At(p.width / 4, middle), 0) << c.what << ": the black half";
        EXPECT_EQ(p.At(3 * p.width / 4, middle), 1) << c.what << ": the white half";
    }
}

TEST(ConvertConversion, ASixteenColourIndexedPngIsStoredAtFourBitsAsItIs) {
    // ImageMagick's PNG8: 16 colours at a PNG bit depth of 8, some entries past 15 unused.
    convert::SourceImage source = Plain(640, 480, {0, 0, 0}, {0, 0, 0});
    convert::IndexedPicture indexed;
    indexed.width = 640, indexed.height = 480, indexed.bits_per_pixel = 8;
    for (int i = 0; i < 16; ++i) {
        const int entry = i * 2 + 40;  // entries 40, 42, ... 70
        indexed.palette[entry * 3] = static_cast<uint8_t>(i * 17);
        indexed.palette[entry * 3 + 1] = static_cast<uint8_t>(255 - i * 17);
        indexed.palette[entry * 3 + 2] = 0x80;
    }
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int i = (x / 40 + y / 30) % 16;
            const uint8_t* c = &indexed.palette[(i * 2 + 40) * 3];
            indexed.indices.push_back(static_cast<uint8_t>(i * 2 + 40));
            std::copy_n(c, 3, &source.rgba[(static_cast<size_t>(y) * 640 + x) * 4]);
        }
    source.indexed = indexed;
    const convert::Conversion made = Made(source, "vga16");
    EXPECT_TRUE(made.palette_kept);
    EXPECT_EQ(made.picture.bits_per_pixel, 4);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 13)
            ASSERT_EQ(made.picture.At(x, y), (x / 40 + y / 30) % 16) << x << ", " << y;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Entry(made.picture, i),
                  (convert::Srgb8{convert::DacByte(static_cast<uint8_t>(i * 17)),
                                  convert::DacByte(static_cast<uint8_t>(255 - i * 17)),
                                  convert::DacByte(0x80)}))
            << i;
}

TEST(ConvertConversion, FittingKeepsShapesRoundOnEveryScreen) {
    // A square source of 300 x 300 on each target: on a 4:3 monitor it must be square, so its
    // width in pixels is the screen's height times the pixel aspect.
    struct Case {
        const char* target;
        int square_width;  // height * pixel_aspect, rounded: 3/4 of a 4:3 screen's width
    } cases[] = {{"cga", 480},   {"hercules", 540}, {"ega", 480},
                 {"vga16", 480}, {"vga", 240},      {"svga", 480}};
    for (const Case& c : cases) {
        const convert::Target& t = *convert::FindTarget(c.target);
        const convert::Placement square =
            convert::Place(300, 300, t.width, t.height, t.pixel_aspect, Fit::CONTAIN);
        EXPECT_EQ(square.height, t.height) << c.target;
        EXPECT_EQ(square.width, c.square_width) << c.target;
        EXPECT_EQ(square.x, (t.width - c.square_width) / 2) << c.target << ": centred";
        // A 4:3 photo fills every screen.
        const convert::Placement photo =
            convert::Place(800, 600, t.width, t.height, t.pixel_aspect, Fit::CONTAIN);
        EXPECT_NEAR(photo.width, t.width, 2) << c.target;
        EXPECT_NEAR(photo.height, t.height, 2) << c.target;
    }
    const convert::Target& vga16 = *convert::FindTarget("vga16");
    struct FitCase {
        Fit fit;
        int source_width, source_height;
        convert::Placement expected;
    } fits[] = {
        {Fit::CONTAIN, 1280, 480, {0, 120, 640, 240, 0, 0, 1, 1}},
        {Fit::COVER, 1280, 480, {0, 0, 640, 480, 0.25f, 0, 0.75f, 1}},
        {Fit::STRETCH, 1280, 480, {0, 0, 640, 480, 0, 0, 1, 1}},
        {Fit::NONE, 100, 50, {270, 215, 100, 50, 0, 0, 1, 1}},
        {Fit::NONE, 1280, 480, {0, 0, 640, 480, 0.25f, 0, 0.75f, 1}},
    };
    for (const FitCase& f : fits) {
        const convert::Placement p =
            convert::Place(f.source_width, f.source_height, 640, 480, vga16.pixel_aspect, f.fit);
        const convert::Placement& e = f.expected;
        EXPECT_EQ(std::tie(p.x, p.y, p.width, p.height), std::tie(e.x, e.y, e.width, e.height))
            << static_cast<int>(f.fit) << " " << f.source_width;
        EXPECT_NEAR(p.left, e.left, 1e-4) << static_cast<int>(f.fit);
        EXPECT_NEAR(p.right, e.right, 1e-4) << static_cast<int>(f.fit);
        EXPECT_NEAR(p.top, e.top, 1e-4) << static_cast<int>(f.fit);
        EXPECT_NEAR(p.bottom, e.bottom, 1e-4) << static_cast<int>(f.fit);
    }
}

TEST(ConvertConversion, DitheringMixesBlackAndWhiteInLinearLight) {
    // sRGB 128 is 21.6% of white's light: so many pixels must be lit, not the half that
    // dithering the coded values would light. Atkinson's diffusion passes on only three
    // quarters of the error, so it drifts towards the nearer extreme.
    const double lit_share = convert::LinearFromByte(128);
    struct Case {
        convert::Dither dither;
        double tolerance;
    } cases[] = {{convert::Dither::FLOYD_STEINBERG, 0.01},
                 {convert::Dither::ORDERED, 0.02},
                 {convert::Dither::ATKINSON, 0.08}};
    for (const Case& c : cases) {
        convert::ConversionOptions options;
        options.target = "vga16";
        options.bits = 1;
        options.dither = c.dither;
        const convert::IndexedPicture p =
            convert::Convert(Plain(640, 480, {128, 128, 128}, {128, 128, 128}), options).picture;
        const double lit =
            std::count(p.indices.begin(), p.indices.end(), 1) / double(p.indices.size());
        EXPECT_NEAR(lit, lit_share, c.tolerance) << static_cast<int>(c.dither);
    }
}

TEST(ConvertConversion, EveryRowOfADiffusedSkyGivesOffItsSourcesLight) {
    // A dark sky, darker to the left and to the top, diffused onto its own 16 colours: each row
    // must give off about the light of its source, as the rows of one diffusion do. Strips
    // diffused side by side must meet as such rows: a strip whose last row pushed the error it
    // would pass down along the row instead lit that row about half as far off again, a line
    // of dots along each seam. The picture's own last rows, which have no row below, are left
    // out.
    const int width = 640, height = 480;
    convert::LinearImage canvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float t = 0.02f + 0.01f * x / width + 0.05f * y / height;
            canvas.At(x, y) = {t * 0.6f, t * 0.7f, t * 1.2f};
        }
    const convert::Palette palette =
        convert::MakePalette(convert::QuantiseFree(canvas, 16), convert::PaletteKind::FREE);
    const std::vector<uint8_t> indices =
        convert::DitherOnto(canvas, palette, convert::Dither::FLOYD_STEINBERG, 1.0f, false);
    for (int y = 0; y < height - 16; ++y) {
        double shown = 0, wanted = 0;
        for (int x = 0; x < width; ++x) {
            shown += convert::Luminance(palette.shown[indices[static_cast<size_t>(y * width + x)]]);
            wanted += convert::Luminance(canvas.At(x, y));
        }
        EXPECT_NEAR(shown / wanted, 1.0, 0.0075) << "row " << y;
    }
}

TEST(ConvertConversion, DiffusionSettlesWhereNoChangeOfAPixelLooksCloser) {
    // The refinement after Floyd-Steinberg keeps the blurred error up to date as it changes
    // pixels; a wrong weight at an edge, a stale error or two threads on one neighbourhood would
    // leave changes that still help. A small colour gradient, so that every pixel is near an
    // edge and each tone differs. Black and white swaps unlike neighbours, on the greys as
    // light as the canvas's colours; a palette picture tries its neighbours' colours where it has its own colour
    // next to it.
    convert::LinearImage canvas(13, 9), grey(13, 9);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            canvas.At(x, y) = {x / 12.0f, y / 8.0f, 0.3f};
            const float l = convert::OklabFrom(canvas.At(x, y)).l;
            grey.At(x, y) = {l * l * l, l * l * l, l * l * l};
        }
    const std::vector<convert::Linear> black_white = {{0, 0, 0}, {1, 1, 1}};
    const convert::Palette four = convert::MakePalette(
        {{0, 0, 0}, {200, 40, 60}, {60, 200, 120}, {240, 240, 200}}, convert::PaletteKind::FREE);
    struct Case {
        const char* name;
        const convert::LinearImage& canvas;
        const std::vector<convert::Linear>& colours;
        std::vector<uint8_t> indices;
        bool swaps;  // black and white keeps its count of lit pixels
    } cases[] = {
        {"black and white", grey, black_white,
         convert::DitherMonochrome(canvas, convert::Dither::FLOYD_STEINBERG, 1.0f), true},
        {"palette", canvas, four.shown,
         convert::DitherOnto(canvas, four, convert::Dither::FLOYD_STEINBERG, 1.0f), false},
        // One refinement serves several palettes and runs: each run must start from the
        // indices and colours it is given, not from what an earlier one left.
        {"palette, refined in two runs after another palette's", canvas, four.shown,
         [&] {
             const convert::Refinement refinement(canvas);
             const convert::Palette other = convert::MakePalette(
                 {{20, 20, 90}, {250, 200, 0}, {255, 255, 255}}, convert::PaletteKind::FREE);
             std::vector<uint8_t> first =
                 convert::DitherOnto(canvas, other, convert::Dither::FLOYD_STEINBERG, 1.0f, false);
             refinement.Run(other, first, 1);
             std::vector<uint8_t> indices =
                 convert::DitherOnto(canvas, four, convert::Dither::FLOYD_STEINBERG, 1.0f, false);
             refinement.Run(four, indices, 1);
             refinement.Run(four, indices);
             return indices;
         }(),
         false},
    };
    const int width = canvas.width, height = canvas.height;
    for (Case& c : cases) {
        std::vector<uint8_t>& indices = c.indices;
        auto seen_error = [&] { return convert::EyeError(c.canvas, c.colours, indices); };
        // The search sums float changes and stops below a billionth.
        const double settled = seen_error(), slack = 1e-5 * settled + 1e-8;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                const uint8_t own = indices[i];
                // A lone pixel of its colour keeps it: the sparse dots of a tone stay.
                bool alone = true;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
                        if ((nx != x || ny != y) && indices[static_cast<size_t>(ny) * width + nx] == own)
                            alone = false;
                if (alone && !c.swaps) continue;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                        const size_t n = static_cast<size_t>(ny) * width + nx;
                        if (indices[n] == own) continue;
                        if (c.swaps) {
                            std::swap(indices[i], indices[n]);
                            EXPECT_GE(seen_error(), settled - slack)
                                << c.name << ": swap " << x << "," << y << " with " << nx << "," << ny;
                            std::swap(indices[i], indices[n]);
                        } else {
                            indices[i] = indices[n];
                            EXPECT_GE(seen_error(), settled - slack)
                                << c.name << ": " << x << "," << y << " as " << nx << "," << ny;
                            indices[i] = own;
                        }
                    }
            }
    }
}

TEST(ConvertConversion, APaletteFittedToItsDitheringTakesTheColoursItsPixelsStandFor) {
    // Every pixel of a flat canvas is entry 0, a colour far from the canvas's: fitted, entry 0
    // becomes the canvas's colour, and entry 1, which no pixel uses, stays. The canvas's colour
    // is one the DAC shows exactly (6-bit values 32, 16, 48), so posterising moves nothing.
    const convert::Srgb8 canvas_colour{0x82, 0x41, 0xC3}, far{0x10, 0xF3, 0x20},
        unused{0xFF, 0xFF, 0xFF};
    const convert::LinearImage canvas(64, 64, convert::LinearFrom(canvas_colour));
    const std::vector<uint8_t> indices(canvas.pixels.size(), 0);
    const std::vector<convert::Srgb8> fitted =
        convert::FittedToDithering(convert::Seen(canvas), indices, {far, unused});
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0], canvas_colour);
    EXPECT_EQ(fitted[1], unused);
}

TEST(ConvertConversion, TransparencyAndMarginsTakeTheBackground) {
    convert::ConversionOptions options;
    options.target = "vga";
    options.background = {0xFF, 0x00, 0x00};
    // Left half transparent green, right half opaque blue, on a square: margins left and right.
    convert::SourceImage source = Plain(100, 100, {0, 255, 0}, {0, 0, 255});
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x) source.rgba[(y * 100 + x) * 4 + 3] = 0;
    const convert::IndexedPicture p = convert::Convert(source, options).picture;
    const convert::Srgb8 red{0xFF, 0x00, 0x00}, blue{0x00, 0x00, 0xFF};
    EXPECT_EQ(Entry(p, p.At(5, 100)), red) << "margin";
    EXPECT_EQ(Entry(p, p.At(120, 100)), red) << "transparent half";
    EXPECT_EQ(Entry(p, p.At(220, 100)), blue) << "opaque half";
}

TEST(ConvertConversion, AutoChoosesByTheSourceAndSaysWhy) {
    convert::SourceImage grey = Rose();
    for (size_t i = 0; i < grey.Pixels(); ++i)
        grey.rgba[i * 4] = grey.rgba[i * 4 + 1] = grey.rgba[i * 4 + 2] = grey.rgba[i * 4 + 1];
    const convert::Srgb8 black{0, 0, 0}, white{255, 255, 255};
    auto black_and_white = [&](int x, int y) { return (x / 3 + y / 2) % 2 ? white : black; };
    struct Case {
        const char* what;
        convert::SourceImage source;
        const char* target;
        int bits;
        const char* says;
    } cases[] = {
        {"black and white", Plain(64, 64, black, white), "vga16", 1, "2 colours"},
        {"black and red", Plain(64, 64, black, {255, 0, 0}), "vga16", 2, "2 colours"},
        {"white and red: the margin is a third colour", Plain(64, 64, white, {255, 0, 0}),
         "vga16", 2, "3 colours with the background"},
        {"four colours and the margin need 3 bits", Squares(400, 100, 4), "vga16", 3,
         "5 colours with the background"},
        {"16 colours and the margin are 17", Squares(64, 64, 16), "vga", 8, "17 colours"},
        {"16 colours filling the screen", Squares(640, 480, 16), "vga16", 4,
         "vga16 screen's size"},
        {"200 colours filling the svga screen", Squares(640, 480, 200), "svga", 8,
         "svga screen's size"},
        {"the EGA's colours at its size", Squares(640, 350, 16, true), "ega", 4,
         "ega screen's size"},
        {"other colours at the EGA's size", Squares(640, 350, 16), "vga", 8, "17 colours"},
        {"black and white at the CGA's size", Drawn(640, 200, black_and_white), "cga", 1,
         "cga screen's size"},
        {"black and white at the Hercules size", Drawn(720, 348, black_and_white), "hercules",
         1, "hercules screen's size"},
        {"a photo at vga's size", RoseAt(320, 200), "vga", 8, "320 x 200 photo"},
        {"a grey photo", grey, "vga16", 4, "grey"},
        {"a small photo", Rose(), "vga", 8, "70 x 46 photo"},
        {"a photo at svga's size", RoseAt(640, 480), "vga", 8,
         "--target svga gives 640 x 480 x 256"},
        {"a large photo", RoseAt(1024, 768), "vga", 8, "--target svga gives 640 x 480 x 256"},
    };
    for (const Case& c : cases) {
        const convert::TargetChoice choice = convert::ChooseTarget(c.source, {0, 0, 0}, 0);
        EXPECT_STREQ(choice.target->name, c.target) << c.what << ": " << choice.reason;
        EXPECT_EQ(choice.bits, c.bits) << c.what;
        EXPECT_NE(choice.reason.find(c.says), std::string::npos) << c.what << ": " << choice.reason;
    }
}

TEST(ConvertConversion, WhereAPictureShowsFollowsTheViewersRules) {
    struct Case {
        int width, height, bits;
        const char* says;
    } cases[] = {
        {640, 480, 8,
         "shows on every super VGA as 640 x 480 x 256; on a plain VGA as its top-left 320 x 200; "
         "not on EGA, CGA or Hercules"},
        {320, 200, 8,
         "shows on VGA and every super VGA as 320 x 200 x 256; not on EGA, CGA or Hercules"},
        {640, 480, 4,
         "shows on VGA and every super VGA as 640 x 480 x 16; on EGA as its top-left 640 x 350; "
         "not on CGA or Hercules"},
        {640, 350, 3,
         "shows on VGA and every super VGA in the top-left 640 x 350 of a 640 x 480 screen; on "
         "EGA as 640 x 350 x 8; not on CGA or Hercules"},
        {720, 348, 1,
         "shows on VGA and every super VGA as its top-left 640 x 348 on a 640 x 480 screen; on "
         "EGA as its top-left 640 x 348 on a 640 x 350 screen; on CGA as its top-left 640 x 200; "
         "on Hercules as 720 x 348 x 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert::WhereItShows(c.width, c.height, c.bits), c.says);
}

TEST(ConvertConversion, OptionsTheTargetCannotTakeAreRefused) {
    struct Case {
        const char* target;
        int bits;
        const char* says;
    } cases[] = {{"cga", 4, "only 1"}, {"hercules", 8, "only 1"},  {"vga", 4, "vga16"},
                 {"svga", 2, "vga16"}, {"ega", 8, "1, 2, 3 or 4"}, {"xga", 0, "--target"}};
    for (const Case& c : cases) {
        try {
            Made(Rose(), c.target, c.bits);
            ADD_FAILURE() << c.target << " " << c.bits;
        } catch (const convert::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace

TEST(ConvertConversion, TheEyesFiguresWorkedOutInBulkAreEachPixelsOwn) {
    // The metric four colours at a time is each colour's metric, bit for bit: black and a grey
    // below the dark floor, one at it, saturated primaries, white and a few in between. A
    // figure that differed would move the refinement's choices.
    const std::vector<convert::Linear> colours = {
        {0, 0, 0},       {0.001f, 0.001f, 0.001f}, {0.004f, 0.004f, 0.004f}, {1, 0, 0},
        {0, 1, 0},       {0, 0, 1},                {1, 1, 1},                {0.2f, 0.5f, 0.05f},
        {0.9f, 0.02f, 0.6f}, {0.03f, 0.3f, 0.31f}, {0.5f, 0.5f, 0.5f},       {0.0001f, 0.7f, 0.2f}};
    for (size_t first = 0; first < colours.size(); first += 4) {
        convert::Lanes red, green, blue, figures[6];
        for (size_t lane = 0; lane < 4; ++lane) {
            red[lane] = colours[first + lane].r, green[lane] = colours[first + lane].g,
            blue[lane] = colours[first + lane].b;
        }
        convert::MetricsAt(red, green, blue, figures);
        for (size_t lane = 0; lane < 4; ++lane) {
            const convert::Metric m = convert::MetricAt(colours[first + lane]);
            const float own[6] = {m.rr, m.gg, m.bb, m.rg, m.rb, m.gb};
            for (size_t f = 0; f < 6; ++f)
                EXPECT_EQ(figures[f][lane], own[f]) << "colour " << first + lane << ", figure " << f;
        }
    }
    // A picture's figure taken from its indices, a row at a time, is the figure of the picture
    // they show: on a size that is no whole number of the blur's blocks of rows or of bands,
    // and on a single row and column.
    for (const auto& [columns, lines] : std::vector<std::pair<int, int>>{{37, 150}, {1, 1}, {5, 17}}) {
        const int width = columns, height = lines;  // plain names, which a lambda may capture
        convert::LinearImage canvas(width, height);
        std::vector<uint8_t> indices(canvas.pixels.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float v = static_cast<float>((x * 7 + y * 3) % 11) / 10.0f;
                canvas.At(x, y) = {v, 1 - v, v * v};
                indices[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>((x + 2 * y) % 3);
            }
        const std::vector<convert::Linear> shown = {{0, 0, 0}, {1, 0.5f, 0}, {0.2f, 0.9f, 1}};
        convert::LinearImage picture(width, height);
        for (size_t i = 0; i < indices.size(); ++i) picture.pixels[i] = shown[indices[i]];
        const convert::SeenReference seen(canvas);
        EXPECT_EQ(seen.MeanDeltaE(indices, shown), seen.MeanDeltaE(picture)) << width << " x " << height;
        EXPECT_EQ(seen.MeanDeltaE(indices, shown), convert::MeanDeltaE(canvas, picture));
        // And row by row, the picture as Seen blurs it whole.
        const convert::LinearImage blurred = convert::Seen(picture);
        std::vector<int> rows_seen(static_cast<size_t>(height), 0);
        convert::SeenRows(indices, shown, width, height, [&](int y, const convert::Linear* row) {
            ++rows_seen[static_cast<size_t>(y)];
            for (int x = 0; x < width; ++x) {
                const convert::Linear& w = blurred.At(x, y);
                EXPECT_TRUE(row[x].r == w.r && row[x].g == w.g && row[x].b == w.b) << x << "," << y;
            }
        });
        EXPECT_EQ(std::count(rows_seen.begin(), rows_seen.end(), 1), height);
    }
}
