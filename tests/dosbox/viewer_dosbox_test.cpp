// End to end: pictures made by picexe, run by the real viewer stub in DOSBox, checked against
// the simulated PC and against the screen the picture itself calls for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "fault_pictures.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "pcsim/config.hpp"
#include "sim_support.hpp"
#include "tools/dosbox/dosbox_run.hpp"
#include "tools/dosbox/process.hpp"
#include "viewer_texts.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing_support::Difference;
using testing_support::SameScreen;
using testing_support::ScreenMode;

constexpr int SPACE_STATUS = ' ';  // the viewer exits with the key's character code
constexpr double RUN_LIMIT_SECONDS = 15;
constexpr auto PICEXE_LIMIT = std::chrono::seconds(30);
constexpr const char* PROGRAM_NAME = "PICTURE.EXE";

#define SKIP_WITHOUT_DOSBOX()                                                             \
    do {                                                                                  \
        if (!dosbox::Available()) GTEST_SKIP() << "dosbox, Xvfb, xdotool or xwd missing"; \
    } while (0)

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `picexe make ARGS -o FILE` and returns the picture executable it wrote.
Bytes MakeWithPicexe(std::vector<std::string> args) {
    static std::atomic<int> made{0};
    const fs::path out = fs::temp_directory_path() / ("viewer_dosbox_" + std::to_string(getpid()) +
                                                      "_" + std::to_string(made++) + ".EXE");
    std::vector<std::string> argv{PICEXE_PATH, "make"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-o", out.string()});
    const dosbox::detail::Captured run =
        dosbox::detail::RunCaptured(argv, {}, dosbox::detail::Clock::now() + PICEXE_LIMIT);
    Bytes file = ReadFile(out);
    std::error_code ignored;
    fs::remove(out, ignored);
    if (!run.finished || run.status != 0) {
        ADD_FAILURE() << "picexe make failed: " << dosbox::detail::DescribeStatus(run.status)
                      << "\n"
                      << run.err;
        return {};
    }
    return file;
}

std::string Fixture(const char* name) { return std::string(FIXTURES_DIR) + "/" + name; }

dosbox::Image ToDosbox(const pcsim::Image& image) {
    dosbox::Image out{image.width, image.height, {}};
    out.rgb.reserve(image.pixels.size() * 3);
    for (const pcsim::Rgb& p : image.pixels) out.rgb.insert(out.rgb.end(), {p.r, p.g, p.b});
    return out;
}

pcsim::Image FromDosbox(const dosbox::Image& image) {
    pcsim::Image out(image.width, image.height);
    for (size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = {image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]};
    return out;
}

dosbox::Request PictureRequest(const std::string& machine, const Bytes& file,
                               const std::string& args) {
    dosbox::Request request;
    request.machine = machine;
    request.files = {{PROGRAM_NAME, file}};
    request.program = PROGRAM_NAME;
    request.args = args;
    request.timeout_seconds = RUN_LIMIT_SECONDS;
    return request;
}

// The same picture and command tail on the simulated PC, made like DOSBox; DOS puts one blank
// before the tail.
host::ViewerRun RunOnSimDisplay(const Bytes& file, const std::string& display,
                                const std::string& args) {
    std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(display);
    if (!config) throw std::invalid_argument("no simulated display " + display);
    config->a000_always_decoded = true;  // as DOSBox keeps memory at A000 on every machine
    return testing_support::RunOnSim(file, *config, args.empty() ? "" : " " + args);
}

// --- Texts and exit status -------------------------------------------------------------

using testing_support::HELP_LINES;
using testing_support::VERSION_LINES;

struct TextCase {
    const char* name;
    const char* args;
    std::string output;
    int status;
    const char* machine = "svga_s3";  // DOSBox machine type
    const char* display = "vga";      // the simulated display that stands for it
};

// Test names for ctest, instead of the parameter's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ViewerTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ViewerTexts, MatchTheSimulatedPcByteForByte) {
    SKIP_WITHOUT_DOSBOX();
    const TextCase& c = GetParam();
    const Bytes file = MakeWithPicexe({"--test-card", "--bits", "8", "--size", "64x40"});
    ASSERT_FALSE(file.empty());

    const dosbox::Result box = dosbox::Run(PictureRequest(c.machine, file, c.args));
    EXPECT_EQ(Text(box.output), c.output) << box.log;
    EXPECT_EQ(box.exit_status, c.status) << box.log;
    EXPECT_FALSE(box.timed_out) << box.log;

    const host::ViewerRun sim = RunOnSimDisplay(file, c.display, c.args);
    EXPECT_EQ(Text(box.output), sim.Result().output) << "DOSBox and the simulated PC differ";
    EXPECT_EQ(box.exit_status, testing_support::Status(sim)) << sim.Result().stuck;
}

INSTANTIATE_TEST_SUITE_P(Dosbox, ViewerTexts,
                         ::testing::Values(TextCase{"Version", "/VER", VERSION_LINES, 0},
                                           TextCase{"Help", "?", HELP_LINES + VERSION_LINES, 0},
                                           TextCase{"CgaRefusesAnEightBitPicture", "/CGA",
                                                    "Inappropriate video card.\r\n", 2},
                                           // No VGA answers the retrace wait's status port:
                                           // the wait gives up instead of hanging the PC.
                                           TextCase{"VgaSwitchOnHerculesEnds", "/VGA /W00", "", 0,
                                                    "hercules", "hercules"},
                                           TextCase{"HerculesRefusesAnEightBitPicture", "/HER",
                                                    "Inappropriate video card.\r\n", 2, "hercules",
                                                    "hercules"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Timed waits -----------------------------------------------------------------------

// The picture that the timed waits hold, and the screen it makes in mode 13h.
struct WaitPicture {
    Bytes file;
    dosbox::Image screen;
};

WaitPicture SmallCard() {
    WaitPicture p{MakeWithPicexe({"--test-card", "--bits", "8", "--size", "64x40"}), {}};
    if (p.file.empty()) return p;
    const format::ParsedPicture picture = format::ReadPictureExecutable(p.file);
    p.screen =
        ToDosbox(testing_support::ExpectedScreen(picture.pic, picture.rows, ScreenMode::VGA_13));
    return p;
}

// Two seconds are 36 ticks: the picture is still up after one, and the run ends by itself with
// status 0, no key pressed.
TEST(ViewerTimedWait, TwoSecondsEndByThemselves) {
    SKIP_WITHOUT_DOSBOX();
    const WaitPicture picture = SmallCard();
    ASSERT_FALSE(picture.file.empty());
    dosbox::Request request = PictureRequest("svga_s3", picture.file, "/W02");
    request.steps = {{.at_seconds = 1.0, .until = picture.screen}};
    const dosbox::Result box = dosbox::Run(request);
    EXPECT_EQ(box.steps_done, 1u) << "the picture was gone within a second\n" << box.log;
    EXPECT_FALSE(box.timed_out) << box.log;
    EXPECT_EQ(box.exit_status, 0) << box.log;
    EXPECT_EQ(Text(box.output), "");
    EXPECT_EQ(testing_support::Status(RunOnSimDisplay(picture.file, "vga", "/W02")), 0);
}

// Under /KEY a key cuts a five-second wait short, and its character code is the status, as on
// the simulated PC with the same key.
TEST(ViewerTimedWait, KeyEndsAKeyWaitWithItsCode) {
    SKIP_WITHOUT_DOSBOX();
    const WaitPicture picture = SmallCard();
    ASSERT_FALSE(picture.file.empty());
    dosbox::Request request = PictureRequest("svga_s3", picture.file, "/W05 /KEY");
    request.steps = {{.until = picture.screen, .key = "a"}};
    const auto start = std::chrono::steady_clock::now();
    const dosbox::Result box = dosbox::Run(request);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(box.exit_status, 'a') << box.log;
    EXPECT_LT(seconds, 5.0) << "the key did not end the wait\n" << box.log;

    pcsim::MachineConfig config = *pcsim::ConfigForDisplay("vga");
    config.a000_always_decoded = true;
    config.keys = {{'a', 0x1E, 500'000'000}};
    EXPECT_EQ(
        testing_support::Status(testing_support::RunOnSim(picture.file, config, " /W05 /KEY")),
        box.exit_status);
}

// --- Screens ---------------------------------------------------------------------------

struct ScreenCase {
    const char* name;
    const char* machine;              // DOSBox machine type
    const char* args;                 // the viewer's command tail
    const char* display;              // the simulated display that stands for that machine
    std::vector<std::string> make;    // picexe make arguments: the picture and its coding
    const char* drawn_for = nullptr;  // the display the switch makes the viewer draw for, when
                                      // it is not the machine's own
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ViewerScreens : public ::testing::TestWithParam<ScreenCase> {};

// How DOSBox's window shows a screen of the mode: mode 06h with every line doubled on every
// machine; on vgaonly mode 13h doubled in both directions, its colours passed through 16 bits
// (the low bits of each component cut: 5 bits of red and blue, 6 of green).
pcsim::Image AsDosboxWindow(const std::string& machine, ScreenMode mode,
                            const pcsim::Image& screen) {
    if (mode == ScreenMode::CGA_06) return testing_support::DoubleLines(screen);
    if (mode != ScreenMode::VGA_13 || machine != "vgaonly") return screen;
    pcsim::Image window(screen.width * 2, screen.height * 2);
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const pcsim::Rgb& p = screen.At(x / 2, y / 2);
            window.At(x, y) = {static_cast<uint8_t>(p.r & 0xF8), static_cast<uint8_t>(p.g & 0xFC),
                               static_cast<uint8_t>(p.b & 0xF8)};
        }
    }
    return window;
}

// The picture in DOSBox and on the simulated PC, each against the screen the picture calls for
// and against each other.
void CheckScreens(const char* name, const char* machine, const char* args, const char* display,
                  const Bytes& file, const char* drawn_for) {
    const format::ParsedPicture picture = format::ReadPictureExecutable(file);
    const ScreenMode mode = testing_support::ModeForDisplay(drawn_for ? drawn_for : display,
                                                            picture.pic.bits_per_pixel);
    const pcsim::Image expected = testing_support::ExpectedScreen(picture.pic, picture.rows, mode);
    const pcsim::Image expected_window = AsDosboxWindow(machine, mode, expected);

    dosbox::Request request = PictureRequest(machine, file, args);
    request.steps = {{.until = ToDosbox(expected_window), .key = "space"}};
    const auto start = std::chrono::steady_clock::now();
    const dosbox::Result box = dosbox::Run(request);
    std::printf("%s: DOSBox run %.2f s\n", name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    ASSERT_FALSE(box.shots.empty()) << box.log;
    const pcsim::Image window = FromDosbox(box.shots[0].image);
    EXPECT_TRUE(box.shots[0].matched)
        << ModeName(mode)
        << " in DOSBox against the picture: " << Difference(window, expected_window) << "\n"
        << box.log;
    EXPECT_EQ(box.exit_status, SPACE_STATUS) << box.log;
    EXPECT_EQ(Text(box.output), "");

    const host::ViewerRun sim = RunOnSimDisplay(file, display, args);
    ASSERT_TRUE(testing_support::ScreenAtWait(sim))
        << "the simulated viewer never waited: " << sim.Result().stuck;
    const pcsim::Image& simulated = *testing_support::ScreenAtWait(sim);
    EXPECT_TRUE(SameScreen(simulated, testing_support::AsScannedBy(display, mode, expected)))
        << ModeName(mode) << " on the simulated PC against the picture";
    // A simulated VGA scans mode 06h out in 400 lines already, as DOSBox's window shows it.
    const pcsim::Image simulated_window =
        simulated.height == expected.height ? AsDosboxWindow(machine, mode, simulated) : simulated;
    EXPECT_TRUE(SameScreen(window, simulated_window)) << "DOSBox against the simulated PC";
}

TEST_P(ViewerScreens, MatchThePictureAndTheSimulatedPc) {
    SKIP_WITHOUT_DOSBOX();
    const ScreenCase& c = GetParam();
    const Bytes file = MakeWithPicexe(c.make);
    ASSERT_FALSE(file.empty());
    CheckScreens(c.name, c.machine, c.args, c.display, file, c.drawn_for);
}

// A last run that passes the end of a 32,767-byte unit ends its row there. A count that wrapped
// once made DOSBox show all 200 lines wrong.
TEST(ViewerFaults, RunPassingTheLargestUnitEndsItsRow) {
    SKIP_WITHOUT_DOSBOX();
    const Bytes file = testing_support::RunPassingTheLargestUnit().file;
    CheckScreens("RunPassingTheLargestUnit", "svga_s3", "/VGA", "vga", file, nullptr);
}

// Made by an older picexe whose viewer ends 160 bytes later: DOS runs that viewer, the simulated
// PC this build's, and both must find the rows where the file puts them.
TEST(ViewerFaults, FileOfAnotherViewerShowsItsPicture) {
    SKIP_WITHOUT_DOSBOX();
    const Bytes file = ReadFile(Fixture("other_stub.exe"));
    ASSERT_FALSE(file.empty());
    CheckScreens("FileOfAnotherViewer", "svga_s3", "/VGA", "vga", file, nullptr);
}

const std::vector<std::string> PHOTO_256 = {Fixture("photo_256.png")};
const std::vector<std::string> PHOTO_16 = {Fixture("photo_16.png")};
const std::vector<std::string> PHOTO_2 = {Fixture("photo_2.png")};
// 70 x 46, with a light colour 0 that the rest of the screen shows: stored as it is, palette
// and all, pixel for pixel at the top left.
const std::vector<std::string> ROSE_256 = {Fixture("rose_256.png"), "--size", "70x46", "--fit",
                                           "none"};
const std::vector<std::string> ROSE_16 = {Fixture("rose_16.png"), "--size", "70x46", "--fit",
                                          "none"};
// A camera's photo, made for a target display.
std::vector<std::string> Photo(const char* target) {
    return {Fixture("formats/rose.jpg"), "--target", target};
}

std::vector<std::string> With(std::vector<std::string> picture, const char* coding) {
    picture.push_back(coding);
    return picture;
}

std::vector<std::string> Card(const char* bits, const char* size, const char* coding) {
    return {"--test-card", "--bits", bits, "--size", size, coding};
}

INSTANTIATE_TEST_SUITE_P(
    Dosbox, ViewerScreens,
    ::testing::Values(
        ScreenCase{"Vga12hPhotoRaw", "svga_s3", "/VGA", "vga", With(PHOTO_16, "--raw")},
        ScreenCase{"Vga12hCardRle", "svga_s3", "/VGA", "vga", Card("4", "700x500", "--rle")},
        ScreenCase{"Vga12hDetectedCardRle", "svga_s3", "", "vga", Card("2", "640x480", "--rle")},
        ScreenCase{"Vga12hMonochromeCardRaw", "svga_s3", "/VGA", "vga",
                   Card("1", "640x480", "--raw")},
        ScreenCase{"Vga12hSmallPhotoRle", "svga_s3", "/VGA", "vga", With(ROSE_16, "--rle")},
        ScreenCase{"Vga13hPhotoRle", "svga_s3", "/VGA", "vga", With(PHOTO_256, "--rle")},
        ScreenCase{"Vga13hCardRaw", "svga_s3", "/VGA", "vga", Card("8", "321x201", "--raw")},
        ScreenCase{"Vga13hSmallPhotoRaw", "svga_s3", "/VGA", "vga", With(ROSE_256, "--raw")},
        ScreenCase{"Ega10hDetectedPhotoRle", "ega", "", "ega", With(PHOTO_16, "--rle")},
        ScreenCase{"Ega10hCardRaw", "ega", "/EGA", "ega", Card("3", "640x480", "--raw")},
        ScreenCase{"Ega10hMonochromePhotoRle", "ega", "/EGA", "ega", With(PHOTO_2, "--rle")},
        ScreenCase{"Ega10hSmallPhotoRaw", "ega", "/EGA", "ega", With(ROSE_16, "--raw")},
        // DOSBox keeps memory at A000 on its cga machine too, so detection finds an EGA there
        // (a real CGA fails that memory test): the CGA runs force their display.
        ScreenCase{"Cga06hPhotoRle", "cga", "/CGA", "cga", With(PHOTO_2, "--rle")},
        ScreenCase{"Cga06hCardRaw", "cga", "/CGA", "cga", Card("1", "700x500", "--raw")},
        ScreenCase{"Cga06hOnS3PhotoRaw", "svga_s3", "/CGA", "vga", With(PHOTO_2, "--raw"), "cga"},
        ScreenCase{"Cga06hOnEgaCardRle", "ega", "/CGA", "ega", Card("1", "640x480", "--rle"),
                   "cga"},
        ScreenCase{"Et4000PhotoRle", "svga_et4000", "/TNG", "tseng", With(PHOTO_256, "--rle")},
        ScreenCase{"Et4000CardRaw", "svga_et4000", "/TNG", "tseng", Card("8", "640x480", "--raw")},
        ScreenCase{"Et4000SmallPhotoRle", "svga_et4000", "/TNG", "tseng", With(ROSE_256, "--rle")},
        ScreenCase{"ParadisePhotoRaw", "svga_paradise", "/PAR", "paradise",
                   With(PHOTO_256, "--raw")},
        ScreenCase{"ParadiseCardRle", "svga_paradise", "/PAR", "paradise",
                   Card("8", "700x500", "--rle")},
        ScreenCase{"ParadiseSmallPhotoRaw", "svga_paradise", "/PAR", "paradise",
                   With(ROSE_256, "--raw")},
        ScreenCase{"VesaPhotoRaw", "svga_s3", "/VSA", "vesa", With(PHOTO_256, "--raw")},
        ScreenCase{"VesaCardRle", "svga_s3", "/VSA", "vesa", Card("8", "640x480", "--rle")},
        ScreenCase{"VesaSmallPhotoRle", "svga_s3", "/VSA", "vesa", With(ROSE_256, "--rle")},
        // As on its cga machine, DOSBox keeps memory at A000 on hercules, so detection finds an
        // EGA there: the Hercules runs force their display. The viewer returns the card to text
        // before it exits with the key's status.
        ScreenCase{"HerculesCardRaw", "hercules", "/HER", "hercules",
                   Card("1", "720x348", "--raw")},
        ScreenCase{"HerculesPhotoRle", "hercules", "/HER", "hercules", With(PHOTO_2, "--rle")},
        ScreenCase{"HerculesSmallCardRle", "hercules", "/HER", "hercules",
                   Card("1", "100x60", "--rle")},
        // Without a switch, super VGA detection chooses: the chip or the VESA BIOS in 640 x 480,
        // and where no probe recognises a chip, the VGA's mode 13h with the top-left 320 x 200.
        ScreenCase{"Et4000DetectedCardRaw", "svga_et4000", "", "tseng",
                   Card("8", "640x480", "--raw")},
        ScreenCase{"ParadiseDetectedCardRaw", "svga_paradise", "", "paradise",
                   Card("8", "640x480", "--raw")},
        ScreenCase{"S3VesaDetectedCardRaw", "svga_s3", "", "vesa", Card("8", "640x480", "--raw")},
        ScreenCase{"OldVbeDetectedCardRle", "vesa_oldvbe", "", "vesa",
                   Card("8", "640x480", "--rle")},
        ScreenCase{"Et3000DetectedAsVgaCardRaw", "svga_et3000", "", "et3000",
                   Card("8", "640x480", "--raw"), "vga"},
        ScreenCase{"VgaOnlyDetectedCardRle", "vgaonly", "", "vga", Card("8", "640x480", "--rle")},
        // Each target's picture of a photo on a machine of its kind, without a switch where the
        // viewer finds the display itself.
        ScreenCase{"CgaTargetPhoto", "cga", "/CGA", "cga", Photo("cga")},
        ScreenCase{"EgaTargetPhoto", "ega", "", "ega", Photo("ega")},
        ScreenCase{"Vga16TargetPhoto", "svga_s3", "", "vga", Photo("vga16")},
        ScreenCase{"VgaTargetPhoto", "svga_s3", "", "vga", Photo("vga")},
        ScreenCase{"SvgaTargetPhoto", "svga_s3", "", "vesa", Photo("svga")},
        ScreenCase{"HerculesTargetPhoto", "hercules", "/HER", "hercules", Photo("hercules")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Fades -------------------------------------------------------------------------------

// The test card with every palette byte quartered: no component above 63, so the fade-out
// reaches black at its step 60 and the screen stays black through the remaining 195 steps,
// long enough for screenshots to see it before text mode returns.
Bytes DimCard(int width, int height, int bits) {
    const convert::IndexedPicture card = convert::MakeTestCard(width, height, bits);
    format::PictureDescription pic = testing_support::Described(width, height, bits);
    for (size_t j = 0; j < pic.palette.size(); ++j) pic.palette[j] = card.palette[j] / 4;
    return format::BuildPictureExecutable(testing_support::Stub(), pic,
                                          format::EncodeRows(pic, card.indices));
}

struct FadeCase {
    const char* name;
    const char* args;
    const char* display;  // the simulated display that stands for svga_s3
    int width, height, bits;
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class ViewerFades : public ::testing::TestWithParam<FadeCase> {};

// "/FAD /W01": the fade-in ends on the picture's own colours (the screen a run without /FAD
// shows), and after the second's wait the fade-out turns the screen black before text mode
// returns, with status 0. The simulated PC shows the same picture, and its last fade step is
// black.
TEST_P(ViewerFades, FadeInEndsOnThePictureAndFadeOutOnBlack) {
    SKIP_WITHOUT_DOSBOX();
    const FadeCase& c = GetParam();
    const Bytes file = DimCard(c.width, c.height, c.bits);
    const format::ParsedPicture picture = format::ReadPictureExecutable(file);
    const pcsim::Image expected = testing_support::ExpectedScreen(
        picture.pic, picture.rows, testing_support::ModeForDisplay(c.display, c.bits));
    const pcsim::Image black(expected.width, expected.height);

    dosbox::Request request = PictureRequest("svga_s3", file, c.args);
    // Slower than usual, so that the black lasts a good half second.
    request.cycles = 5000;
    request.steps = {{.until = ToDosbox(expected)}, {.until = ToDosbox(black)}};
    const dosbox::Result box = dosbox::Run(request);
    ASSERT_EQ(box.shots.size(), 2u) << box.log;
    EXPECT_TRUE(box.shots[0].matched)
        << "faded in: " << Difference(FromDosbox(box.shots[0].image), expected) << box.log;
    EXPECT_TRUE(box.shots[1].matched) << "faded out: the screen did not turn black\n" << box.log;
    EXPECT_EQ(box.exit_status, 0) << box.log;

    const host::ViewerRun sim = RunOnSimDisplay(file, c.display, c.args);
    ASSERT_TRUE(testing_support::ScreenAtWait(sim));
    EXPECT_TRUE(SameScreen(*testing_support::ScreenAtWait(sim), expected));
    ASSERT_FALSE(sim.DacLoads().empty());
    for (int i = 0; i < 1 << c.bits; ++i)
        EXPECT_EQ(sim.DacLoads().back().dac[i], pcsim::vga::DacColour{})
            << "entry " << i << " after the last fade step";
}

INSTANTIATE_TEST_SUITE_P(Dosbox, ViewerFades,
                         ::testing::Values(FadeCase{"Vga13h", "/FAD /W01", "vga", 320, 200, 8},
                                           FadeCase{"Vga12h", "/FAD /W01", "vga", 640, 480, 4},
                                           FadeCase{"Vesa", "/VSA /FAD /W01", "vesa", 640, 480, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
