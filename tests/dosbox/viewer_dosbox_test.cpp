// End to end: the matrix of DOSBox machine types, pictures and switches. Pictures made by picexe,
// run by the real viewer stub in DOSBox, checked against the simulated PC and against the screen
// the picture itself calls for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/test_card.hpp"
#include "dosbox_images.hpp"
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

// Limits that only end a run that hangs: a sanitized build on two busy cores makes a picture
// from a photograph in about a minute, where a plain build takes a fraction of a second.
constexpr double RUN_LIMIT_SECONDS = 60;
constexpr auto PICEXE_LIMIT = std::chrono::seconds(300);
constexpr const char* PROGRAM_NAME = "PICTURE.EXE";

#define SKIP_WITHOUT_DOSBOX()                                                                    \
    do {                                                                                         \
        if (!dosbox::Available(GetParam().machine.engine))                                       \
            GTEST_SKIP() << dosbox::EngineName(GetParam().machine.engine) << " cannot run here"; \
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

using testing_support::FromDosbox;
using testing_support::ToDosbox;

// A machine type of an emulator and the simulated display that stands for it.
struct Machine {
    const char* type;
    const char* display;
    dosbox::Engine engine = dosbox::Engine::DOSBOX;
};

bool IsX(const Machine& machine) { return machine.engine == dosbox::Engine::DOSBOX_X; }

dosbox::Request PictureRequest(const Machine& machine, const Bytes& file, const std::string& args) {
    dosbox::Request request;
    request.engine = machine.engine;
    request.machine = machine.type;
    request.files = {{PROGRAM_NAME, file}};
    request.program = PROGRAM_NAME;
    request.args = args;
    request.timeout_seconds = RUN_LIMIT_SECONDS;
    return request;
}

// The same picture and command tail on the simulated PC, made like DOSBox; DOS puts one blank
// before the tail.
host::ViewerRun RunOnSimDisplay(const Bytes& file, const Machine& machine, const std::string& args,
                                std::vector<pcsim::Key> keys) {
    std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(machine.display);
    if (!config)
        throw std::invalid_argument(std::string("no simulated display ") + machine.display);
    config->a000_always_decoded = true;  // as DOSBox keeps memory at A000 on every machine
    config->doubled_256_colour_lines = IsX(machine);
    config->keys = std::move(keys);
    return testing_support::RunOnSim(file, *config, args.empty() ? "" : " " + args);
}

// The same cases on DOSBox-X.
template <class Case>
std::vector<Case> OnDosboxX(std::vector<Case> cases) {
    for (Case& c : cases) c.machine.engine = dosbox::Engine::DOSBOX_X;
    return cases;
}

// --- The matrix --------------------------------------------------------------------------
//
// Every DOSBox machine type with every picture depth it can show, raw and run-length coded,
// test cards and photographs at 320 x 200, 640 x 480 and odd sizes, under no switch and the
// switches that fit it; and on each, the pictures it must refuse. Not the whole cross product:
// each row adds a path of the viewer that the others do not take on that machine.

constexpr Machine HERCULES{"hercules", "hercules"};
constexpr Machine CGA{"cga", "cga"};
constexpr Machine EGA{"ega", "ega"};
constexpr Machine VGA_ONLY{"vgaonly", "vga"};
// Under /VGA, and for pictures that need no super VGA mode, a plain VGA stands for the S3.
constexpr Machine S3_AS_VGA{"svga_s3", "vga"};
constexpr Machine S3{"svga_s3", "vesa"};
constexpr Machine ET3000{"svga_et3000", "et3000"};
constexpr Machine ET4000{"svga_et4000", "tseng"};
constexpr Machine PARADISE{"svga_paradise", "paradise"};
constexpr Machine VESA_NO_LFB{"vesa_nolfb", "vesa"};
constexpr Machine VESA_OLD_VBE{"vesa_oldvbe", "vesa"};

// DOSBox-X's own machine types.
constexpr Machine X_MDA{"mda", "mda", dosbox::Engine::DOSBOX_X};
constexpr Machine X_CGA_MONO{"cga_mono", "cga", dosbox::Engine::DOSBOX_X};
constexpr Machine X_S3_TRIO64{"svga_s3trio64", "vesa", dosbox::Engine::DOSBOX_X};
constexpr Machine X_S3_VIRGE{"svga_s3virge", "vesa", dosbox::Engine::DOSBOX_X};
constexpr Machine X_S3_86C928{"svga_s386c928", "vesa", dosbox::Engine::DOSBOX_X};

// A picture of the matrix: made by `picexe make`, or built here for files picexe would not
// write.
struct Picture {
    std::string name;
    std::vector<std::string> make;
    Bytes (*build)() = nullptr;
};

Bytes Made(const Picture& p) { return p.build ? p.build() : MakeWithPicexe(p.make); }

const char* CodingName(const char* coding) {
    return std::string_view(coding) == "--raw" ? "Raw" : "Rle";
}

Picture Card(int bits, const char* size, const char* coding) {
    std::string name = "Card" + std::to_string(bits) + "Bit" + size + CodingName(coding);
    return {name, {"--test-card", "--bits", std::to_string(bits), "--size", size, coding}};
}

// 640 x 480 photographs of 256, 16 and 2 colours, each kept with its palette.
Picture Photo(int colours, const char* coding) {
    const std::string file = "photo_" + std::to_string(colours) + ".png";
    return {"Photo" + std::to_string(colours) + CodingName(coding),
            {Fixture(file.c_str()), coding}};
}

// 70 x 46, with a light colour 0 that the rest of the screen shows: stored as it is, palette
// and all, pixel for pixel at the top left.
Picture SmallRose(int colours, const char* coding) {
    const std::string file = "rose_" + std::to_string(colours) + ".png";
    return {"SmallRose" + std::to_string(colours) + CodingName(coding),
            {Fixture(file.c_str()), "--size", "70x46", "--fit", "none", coding}};
}

// A camera's photo, converted for a target display (and a depth, for vga16).
Picture ForTarget(const char* target, const char* bits = nullptr) {
    Picture p{std::string("RoseFor") + target, {Fixture("formats/rose.jpg"), "--target", target}};
    if (bits) {
        p.name += std::string("Bits") + bits;
        p.make.insert(p.make.end(), {"--bits", bits});
    }
    return p;
}

// A last run that passes the end of a 32,767-byte unit ends its row there. A count that wrapped
// once made DOSBox show all 200 lines wrong.
const Picture RUN_PASSING_THE_LARGEST_UNIT{
    "RunPassingTheLargestUnit", {}, [] {
        return testing_support::RunPassingTheLargestUnit().file;
    }};

// Made by an older picexe whose viewer ends 160 bytes later: DOS runs that viewer, the simulated
// PC this build's, and both must find the rows where the file puts them.
const Picture FILE_OF_ANOTHER_VIEWER{
    "FileOfAnotherViewer", {}, [] { return ReadFile(Fixture("other_stub.exe")); }};

struct ScreenCase {
    Machine machine;
    Picture picture;
    const char* args = "";            // the viewer's command tail
    const char* drawn_for = nullptr;  // the display whose mode the viewer enters, when it is
                                      // not the machine's own
};

// How the viewer's wait ends, by its switches: a key (space); a timed wait by itself, no key
// pressed; a timed wait under /KEY, cut short by a key ('a'). The status is the key's character
// code, or 0 when the wait ran out.
struct Ending {
    const char* key;  // xdotool's name; empty: none
    pcsim::Key sim_key;
    int status;
    int wait_seconds;  // of /Wnn, or 0
};

Ending EndingOf(std::string_view args) {
    const size_t w = args.find("/W");
    const int seconds =
        w == std::string_view::npos ? 0 : std::stoi(std::string(args.substr(w + 2, 2)));
    constexpr uint64_t KEY_AT_NS = 500'000'000;
    if (args.find("/KEY") != std::string_view::npos)
        return {"a", {'a', 0x1E, KEY_AT_NS}, 'a', seconds};
    if (w != std::string_view::npos) return {"", {}, 0, seconds};
    return {"space", {' ', 0x39, KEY_AT_NS}, ' ', 0};
}

std::string TestName(const Machine& machine, const std::string& what, const char* args) {
    std::string name = std::string(machine.type) + "_" + what;
    for (const char* a = args; *a; ++a)
        if (std::isalnum(static_cast<unsigned char>(*a)))
            name += *a;
        else if (*a == '/')
            name += '_';
    return name;
}

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << TestName(c.machine, c.picture.name, c.args);
}

// How DOSBox's window shows a screen of the mode: mode 06h with every line doubled on every
// machine; a lit Hercules pixel dimmed to 0xAAAAAA, where a monochrome monitor shows its full
// colour. On vgaonly every other mode passes its colours through 16 bits (the low bits of each
// component cut: 5 bits of red and blue, 6 of green), and mode 13h is doubled in both
// directions.
pcsim::Image AsDosboxWindow(const Machine& machine, ScreenMode mode, const pcsim::Image& screen) {
    if (mode == ScreenMode::CGA_06) {
        pcsim::Image window = testing_support::DoubleLines(screen);
        // DOSBox-X's monochrome monitor, set to white, is a warm white.
        if (std::string_view(machine.type) == "cga_mono")
            for (pcsim::Rgb& p : window.pixels)
                if (p == pcsim::Rgb{0xFF, 0xFF, 0xFF}) p = {0xFF, 0xFF, 0xEF};
        return window;
    }
    if (mode == ScreenMode::HERCULES_720) {
        pcsim::Image window = screen;
        for (pcsim::Rgb& p : window.pixels)
            if (p == pcsim::Rgb{0xFF, 0xFF, 0xFF}) p = {0xAA, 0xAA, 0xAA};
        return window;
    }
    const bool vga_only = std::string_view(machine.type) == "vgaonly";
    const bool cut = vga_only && !IsX(machine);
    const int scale = mode == ScreenMode::VGA_13 && (vga_only || IsX(machine)) ? 2 : 1;
    if (!cut && scale == 1) return screen;
    pcsim::Image window(screen.width * scale, screen.height * scale);
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const pcsim::Rgb& p = screen.At(x / scale, y / scale);
            window.At(x, y) =
                cut ? pcsim::Rgb{static_cast<uint8_t>(p.r & 0xF8), static_cast<uint8_t>(p.g & 0xFC),
                                 static_cast<uint8_t>(p.b & 0xF8)}
                    : p;
        }
    }
    return window;
}

class Screens : public ::testing::TestWithParam<ScreenCase> {};

// The picture in DOSBox and on the simulated PC, each against the screen the picture calls for
// and against each other; the wait ends as its switches say, with the same status on both and
// nothing written; /DIS leaves the picture on the screen, and without it text mode returns.
TEST_P(Screens, MatchThePictureAndTheSimulatedPc) {
    SKIP_WITHOUT_DOSBOX();
    const ScreenCase& c = GetParam();
    const Bytes file = Made(c.picture);
    ASSERT_FALSE(file.empty());
    const char* display = c.machine.display;
    const format::ParsedPicture picture = format::ReadPictureExecutable(file);
    const ScreenMode mode = testing_support::ModeForDisplay(c.drawn_for ? c.drawn_for : display,
                                                            picture.pic.bits_per_pixel);
    const pcsim::Image expected = testing_support::ExpectedScreen(picture.pic, picture.rows, mode);
    const pcsim::Image expected_window = AsDosboxWindow(c.machine, mode, expected);
    const Ending ending = EndingOf(c.args);

    dosbox::Request request = PictureRequest(c.machine, file, c.args);
    // A timed wait still shows the picture half way through it; under /KEY the key goes at once.
    const double hold = *ending.key ? 0 : ending.wait_seconds / 2.0;
    request.steps = {{.at_seconds = hold, .until = ToDosbox(expected_window), .key = ending.key}};
    const auto start = std::chrono::steady_clock::now();
    const dosbox::Result box = dosbox::Run(request);
    std::printf("DOSBox run %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    ASSERT_FALSE(box.shots.empty()) << box.log;
    const pcsim::Image window = FromDosbox(box.shots[0].image);
    EXPECT_TRUE(box.shots[0].matched)
        << ModeName(mode)
        << " in DOSBox against the picture: " << Difference(window, expected_window) << "\n"
        << box.log;
    EXPECT_FALSE(box.timed_out) << box.log;
    // Under /KEY the key's code is what shows that the key ended the wait, since a wait that
    // runs out exits with 0; the wall time would not, as a loaded machine stretches it.
    EXPECT_EQ(box.exit_status, ending.status) << box.log;
    EXPECT_EQ(Text(box.output), "");

    std::vector<pcsim::Key> keys;
    if (*ending.key) keys.push_back(ending.sim_key);
    host::ViewerRun sim = RunOnSimDisplay(file, c.machine, c.args, keys);
    EXPECT_EQ(testing_support::Status(sim), ending.status) << sim.Result().stuck;
    EXPECT_EQ(sim.Result().output, "");
    EXPECT_EQ(sim.Machine().GetRecord().Faults(), std::vector<std::string>{})
        << "what the simulated PC would not accept";
    ASSERT_TRUE(testing_support::ScreenAtWait(sim))
        << "the simulated viewer never waited: " << sim.Result().stuck;
    const pcsim::Image& simulated = *testing_support::ScreenAtWait(sim);
    // Made like DOSBox-X, the simulated PC doubles mode 13h as DOSBox-X's window does.
    const pcsim::Image scanned = testing_support::AsScannedBy(display, mode, expected);
    EXPECT_TRUE(SameScreen(simulated, IsX(c.machine) && mode == ScreenMode::VGA_13
                                          ? AsDosboxWindow(c.machine, mode, scanned)
                                          : scanned))
        << ModeName(mode) << " on the simulated PC against the picture";
    // A simulated VGA scans mode 06h out in 400 lines already, as DOSBox's window shows it.
    const pcsim::Image simulated_window = simulated.height == expected.height
                                              ? AsDosboxWindow(c.machine, mode, simulated)
                                              : simulated;
    EXPECT_TRUE(SameScreen(window, simulated_window)) << "DOSBox against the simulated PC";

    const bool keeps_graphics = std::string_view(c.args).find("/DIS") != std::string_view::npos;
    EXPECT_EQ(SameScreen(sim.Machine().GetAdapter().Render(), simulated), keeps_graphics)
        << "the screen after the viewer ended";
}

std::vector<ScreenCase> ScreenCases() {
    return {
        // Hercules: one bit per pixel on its 720 x 348 page. DOSBox keeps memory at A000 on
        // hercules, so detection finds an EGA there: the runs force their display. The viewer
        // returns the card to text before it exits with the key's status.
        {HERCULES, Card(1, "720x348", "--raw"), "/HER"},
        {HERCULES, Photo(2, "--rle"), "/HER"},
        {HERCULES, Card(1, "100x60", "--rle"), "/HER"},
        {HERCULES, ForTarget("hercules"), "/HER"},
        {HERCULES, Card(1, "720x348", "--rle"), "/HER /W01"},
        {HERCULES, Photo(2, "--raw"), "/HER /W05 /KEY"},
        {HERCULES, Card(1, "720x348", "--raw"), "/HER /DIS"},
        // CGA: mode 06h. As on hercules, DOSBox's memory at A000 makes detection find an EGA
        // (a real CGA fails that memory test): the runs force their display.
        {CGA, Photo(2, "--rle"), "/CGA"},
        {CGA, Card(1, "700x500", "--raw"), "/CGA"},
        {CGA, Card(1, "640x200", "--rle"), "/CGA"},
        {CGA, ForTarget("cga"), "/CGA"},
        {CGA, Photo(2, "--raw"), "/CGA /W01"},
        {CGA, Card(1, "640x200", "--raw"), "/CGA /W05 /KEY"},
        {CGA, Photo(2, "--rle"), "/CGA /DIS"},
        // EGA: mode 10h for 1 to 4 bits, detected or forced; mode 06h under /CGA.
        {EGA, Photo(16, "--rle")},
        {EGA, Card(3, "640x480", "--raw"), "/EGA"},
        {EGA, Card(2, "333x207", "--rle")},
        {EGA, Photo(2, "--rle"), "/EGA"},
        {EGA, SmallRose(16, "--raw"), "/EGA"},
        {EGA, Card(4, "320x200", "--raw")},
        {EGA, ForTarget("ega")},
        {EGA, Card(1, "640x480", "--rle"), "/CGA", "cga"},
        {EGA, Card(4, "640x350", "--rle"), "/W01"},
        {EGA, Photo(16, "--raw"), "/EGA /W05 /KEY"},
        {EGA, Card(4, "640x350", "--raw"), "/DIS"},
        // The EGA has no DAC: /FAD changes nothing.
        {EGA, Card(4, "640x350", "--rle"), "/FAD"},
        // A plain VGA: mode 12h for 1 to 4 bits, 13h for 8 (doubled in DOSBox's window, the
        // top-left 320 x 200 of a larger picture); mode 10h and 06h when forced.
        {VGA_ONLY, Card(8, "640x480", "--rle")},
        {VGA_ONLY, Card(8, "320x200", "--raw")},
        {VGA_ONLY, Photo(256, "--raw"), "/VGA"},
        {VGA_ONLY, SmallRose(256, "--rle")},
        {VGA_ONLY, Photo(16, "--raw")},
        {VGA_ONLY, Card(3, "641x479", "--raw")},
        {VGA_ONLY, Card(2, "640x480", "--rle"), "/VGA"},
        {VGA_ONLY, Card(1, "640x480", "--raw")},
        {VGA_ONLY, ForTarget("vga16", "3")},
        {VGA_ONLY, ForTarget("vga")},
        {VGA_ONLY, Card(4, "640x480", "--rle"), "/EGA", "ega"},
        {VGA_ONLY, Card(1, "640x200", "--rle"), "/CGA", "cga"},
        {VGA_ONLY, Card(8, "320x200", "--rle"), "/W01"},
        {VGA_ONLY, Photo(16, "--rle"), "/W05 /KEY"},
        {VGA_ONLY, Card(4, "640x480", "--raw"), "/DIS"},
        // The fade-in ends on the picture's colours; a monochrome picture does not fade.
        {VGA_ONLY, Photo(16, "--raw"), "/FAD"},
        {VGA_ONLY, Card(1, "640x480", "--rle"), "/FAD"},
        // The S3 with its VESA BIOS: under /VGA a plain VGA; detected or under /VSA, VESA's
        // 640 x 480 x 256; mode 13h for a picture that fits it.
        {S3_AS_VGA, Photo(16, "--raw"), "/VGA"},
        {S3_AS_VGA, Card(4, "700x500", "--rle"), "/VGA"},
        {S3_AS_VGA, Card(2, "640x480", "--rle")},
        {S3_AS_VGA, Card(1, "640x480", "--raw"), "/VGA"},
        {S3_AS_VGA, SmallRose(16, "--rle"), "/VGA"},
        {S3_AS_VGA, Photo(256, "--rle"), "/VGA"},
        {S3_AS_VGA, Card(8, "321x201", "--raw"), "/VGA"},
        {S3_AS_VGA, SmallRose(256, "--raw"), "/VGA"},
        {S3_AS_VGA, Photo(2, "--raw"), "/CGA", "cga"},
        {S3_AS_VGA, ForTarget("vga16")},
        {S3_AS_VGA, ForTarget("vga")},
        {S3_AS_VGA, RUN_PASSING_THE_LARGEST_UNIT, "/VGA"},
        {S3_AS_VGA, FILE_OF_ANOTHER_VIEWER, "/VGA"},
        {S3, Photo(256, "--raw"), "/VSA"},
        {S3, Card(8, "640x480", "--rle"), "/VSA"},
        {S3, SmallRose(256, "--rle"), "/VSA"},
        {S3, Card(8, "640x480", "--raw")},
        {S3, Card(8, "320x200", "--rle"), "", "vga"},
        {S3, ForTarget("svga")},
        {S3, Card(8, "64x40", "--raw"), "/VSA /W02"},
        {S3, Card(8, "640x480", "--rle"), "/VSA /W05 /KEY"},
        {S3, Photo(256, "--rle"), "/VSA /DIS"},
        // The ET3000: DOSBox banks it with the ET3000's own encoding, which no probe of the
        // viewer recognises, so it is a plain VGA to the viewer.
        {ET3000, Card(8, "640x480", "--raw"), "", "vga"},
        {ET3000, Photo(256, "--rle"), "", "vga"},
        {ET3000, Card(4, "640x480", "--rle")},
        {ET3000, Card(1, "700x500", "--raw"), "/VGA"},
        {ET3000, Card(8, "320x200", "--raw"), "/W01", "vga"},
        {ET3000, Card(8, "640x480", "--rle"), "/FAD", "vga"},
        // The ET4000: its mode 2Eh, banked through port 3CDh, detected or under /TNG.
        {ET4000, Photo(256, "--rle"), "/TNG"},
        {ET4000, Card(8, "640x480", "--raw"), "/TNG"},
        {ET4000, SmallRose(256, "--rle"), "/TNG"},
        {ET4000, Card(8, "640x480", "--raw")},
        {ET4000, Card(8, "701x333", "--rle")},
        {ET4000, Card(8, "320x200", "--raw"), "", "vga"},
        {ET4000, Card(8, "320x200", "--rle"), "/TNG"},
        {ET4000, Photo(16, "--rle")},
        {ET4000, Card(2, "640x480", "--raw"), "/TNG"},
        {ET4000, ForTarget("svga")},
        {ET4000, Card(8, "640x480", "--rle"), "/TNG /W01"},
        {ET4000, Photo(256, "--raw"), "/W05 /KEY"},
        {ET4000, Card(8, "640x480", "--raw"), "/TNG /DIS"},
        // The Paradise: its mode 5Fh, detected or under /PAR.
        {PARADISE, Photo(256, "--raw"), "/PAR"},
        {PARADISE, Card(8, "700x500", "--rle"), "/PAR"},
        {PARADISE, SmallRose(256, "--raw"), "/PAR"},
        {PARADISE, Card(8, "640x480", "--raw")},
        {PARADISE, Card(8, "320x200", "--rle"), "", "vga"},
        {PARADISE, Card(4, "640x480", "--rle"), "/PAR"},
        {PARADISE, Card(3, "333x207", "--raw")},
        {PARADISE, ForTarget("svga")},
        {PARADISE, Card(8, "640x480", "--rle"), "/PAR /W01"},
        {PARADISE, Card(8, "640x480", "--raw"), "/PAR /W05 /KEY"},
        {PARADISE, Photo(256, "--rle"), "/DIS"},
        // VESA without a linear frame buffer: mode 101h through its window, detected or /VSA.
        {VESA_NO_LFB, Card(8, "640x480", "--raw")},
        {VESA_NO_LFB, Photo(256, "--rle"), "/VSA"},
        {VESA_NO_LFB, SmallRose(256, "--raw"), "/VSA"},
        {VESA_NO_LFB, Card(8, "700x500", "--rle")},
        {VESA_NO_LFB, Card(8, "320x200", "--raw"), "", "vga"},
        {VESA_NO_LFB, Photo(16, "--raw")},
        {VESA_NO_LFB, Card(1, "641x479", "--rle")},
        {VESA_NO_LFB, ForTarget("svga")},
        {VESA_NO_LFB, Card(8, "640x480", "--rle"), "/VSA /W01"},
        {VESA_NO_LFB, Photo(256, "--raw"), "/W05 /KEY"},
        {VESA_NO_LFB, Card(8, "640x480", "--raw"), "/VSA /DIS"},
        // A VBE 1.2 BIOS: the same mode 101h.
        {VESA_OLD_VBE, Card(8, "640x480", "--rle")},
        {VESA_OLD_VBE, Photo(256, "--raw"), "/VSA"},
        {VESA_OLD_VBE, Card(4, "640x480", "--raw")},
        {VESA_OLD_VBE, Card(8, "320x200", "--rle"), "", "vga"},
        {VESA_OLD_VBE, ForTarget("svga")},
        {VESA_OLD_VBE, Card(8, "640x480", "--raw"), "/VSA /W05 /KEY"},
        {VESA_OLD_VBE, Card(8, "640x480", "--raw"), "/VSA /FAD"},
    };
}

INSTANTIATE_TEST_SUITE_P(Dosbox, Screens, ::testing::ValuesIn(ScreenCases()), [](const auto& info) {
    const ScreenCase& c = info.param;
    return TestName(c.machine, c.picture.name, c.args);
});
// The machine types DOSBox-X has and DOSBox has not, that show a picture: a CGA on a monochrome
// monitor, and the other S3 chips with their VESA BIOS. (Its MDA shows none: see the texts.)
std::vector<ScreenCase> ScreenCasesOfDosboxX() {
    std::vector<ScreenCase> cases = OnDosboxX(ScreenCases());
    cases.insert(cases.end(), {
                                  {X_CGA_MONO, Photo(2, "--rle"), "/CGA"},
                                  {X_CGA_MONO, Card(1, "640x200", "--raw"), "/CGA /W05 /KEY"},
                                  {X_S3_TRIO64, Card(8, "640x480", "--raw")},
                                  {X_S3_TRIO64, Photo(256, "--rle"), "/VSA /FAD"},
                                  {X_S3_VIRGE, Photo(256, "--raw"), "/VSA"},
                                  {X_S3_86C928, Card(8, "640x480", "--rle")},
                              });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DosboxX, Screens, ::testing::ValuesIn(ScreenCasesOfDosboxX()),
                         [](const auto& info) {
                             const ScreenCase& c = info.param;
                             return TestName(c.machine, c.picture.name, c.args);
                         });

// --- Texts and refusals ------------------------------------------------------------------

using testing_support::HELP_LINES;
using testing_support::VERSION_LINES;

const std::string INAPPROPRIATE = "Inappropriate video card.\r\n";

struct TextCase {
    const char* name;
    Machine machine;
    Picture picture;
    const char* args;
    std::string output;
    int status;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << TestName(c.machine, c.name, c.args); }

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, MatchTheSimulatedPcByteForByte) {
    SKIP_WITHOUT_DOSBOX();
    const TextCase& c = GetParam();
    const Bytes file = Made(c.picture);
    ASSERT_FALSE(file.empty());

    const dosbox::Result box = dosbox::Run(PictureRequest(c.machine, file, c.args));
    EXPECT_EQ(Text(box.output), c.output) << box.log;
    EXPECT_EQ(box.exit_status, c.status) << box.log;
    EXPECT_FALSE(box.timed_out) << box.log;

    const host::ViewerRun sim = RunOnSimDisplay(file, c.machine, c.args, {});
    EXPECT_EQ(Text(box.output), sim.Result().output) << "DOSBox and the simulated PC differ";
    EXPECT_EQ(box.exit_status, testing_support::Status(sim)) << sim.Result().stuck;
}

const Picture SMALL_CARD_8 = Card(8, "64x40", "--raw");
const Picture SMALL_CARD_4 = Card(4, "64x40", "--raw");
const Picture SMALL_CARD_1 = Card(1, "64x40", "--raw");

std::vector<TextCase> TextCases() {
    return {
        {"Version", S3_AS_VGA, SMALL_CARD_8, "/VER", VERSION_LINES, 0},
        {"Help", S3_AS_VGA, SMALL_CARD_8, "?", HELP_LINES + VERSION_LINES, 0},
        // A display that cannot show the picture's depth, forced or detected.
        {"EightBitsRefused", S3_AS_VGA, SMALL_CARD_8, "/CGA", INAPPROPRIATE, 2},
        {"EightBitsRefused", CGA, SMALL_CARD_8, "/CGA", INAPPROPRIATE, 2},
        {"FourBitsRefused", CGA, SMALL_CARD_4, "/CGA", INAPPROPRIATE, 2},
        {"EightBitsRefused", HERCULES, SMALL_CARD_8, "/HER", INAPPROPRIATE, 2},
        {"FourBitsRefused", HERCULES, SMALL_CARD_4, "/HER", INAPPROPRIATE, 2},
        {"EightBitsRefused", EGA, SMALL_CARD_8, "", INAPPROPRIATE, 2},
        {"EightBitsRefused", EGA, SMALL_CARD_8, "/EGA", INAPPROPRIATE, 2},
        // /VSA where no VESA BIOS answers.
        {"NoVesa", VGA_ONLY, SMALL_CARD_8, "/VSA", INAPPROPRIATE, 2},
        {"NoVesa", ET4000, SMALL_CARD_8, "/VSA", INAPPROPRIATE, 2},
        {"NoVesa", PARADISE, SMALL_CARD_8, "/VSA", INAPPROPRIATE, 2},
        // No VGA answers the retrace wait's status port: the wait gives up instead of hanging
        // the PC.
        {"VgaSwitchEnds", HERCULES, SMALL_CARD_8, "/VGA /W00", "", 0},
        {"Version", HERCULES, SMALL_CARD_1, "/VER", VERSION_LINES, 0},
    };
}

INSTANTIATE_TEST_SUITE_P(Dosbox, Texts, ::testing::ValuesIn(TextCases()), [](const auto& info) {
    const TextCase& c = info.param;
    return TestName(c.machine, c.name, c.args);
});
// DOSBox-X's MDA, where its memory at A000 makes the viewer find an EGA, as on hercules.
std::vector<TextCase> TextCasesOfDosboxX() {
    std::vector<TextCase> cases = OnDosboxX(TextCases());
    cases.insert(cases.end(),
                 {
                     {"EightBitsRefused", X_MDA, SMALL_CARD_8, "", INAPPROPRIATE, 2},
                     {"FourBitsRefused", X_MDA, SMALL_CARD_4, "/HER", INAPPROPRIATE, 2},
                     {"Version", X_MDA, SMALL_CARD_1, "/VER", VERSION_LINES, 0},
                 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DosboxX, Texts, ::testing::ValuesIn(TextCasesOfDosboxX()),
                         [](const auto& info) {
                             const TextCase& c = info.param;
                             return TestName(c.machine, c.name, c.args);
                         });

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
    Machine machine;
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
    const ScreenMode mode = testing_support::ModeForDisplay(c.machine.display, c.bits);
    const pcsim::Image expected = testing_support::ExpectedScreen(picture.pic, picture.rows, mode);
    const pcsim::Image window = AsDosboxWindow(c.machine, mode, expected);
    const pcsim::Image black(window.width, window.height);

    dosbox::Request request = PictureRequest(c.machine, file, c.args);
    // Slower than usual, so that the black lasts a good half second.
    request.cycles = 5000;
    request.steps = {{.until = ToDosbox(window)}, {.until = ToDosbox(black)}};
    const dosbox::Result box = dosbox::Run(request);
    ASSERT_EQ(box.shots.size(), 2u) << box.log;
    EXPECT_TRUE(box.shots[0].matched)
        << "faded in: " << Difference(FromDosbox(box.shots[0].image), window) << box.log;
    EXPECT_TRUE(box.shots[1].matched) << "faded out: the screen did not turn black\n" << box.log;
    EXPECT_EQ(box.exit_status, 0) << box.log;

    const host::ViewerRun sim = RunOnSimDisplay(file, c.machine, c.args, {});
    ASSERT_TRUE(testing_support::ScreenAtWait(sim));
    EXPECT_TRUE(
        SameScreen(*testing_support::ScreenAtWait(sim), IsX(c.machine) ? window : expected));
    ASSERT_FALSE(sim.DacLoads().empty());
    for (int i = 0; i < 1 << c.bits; ++i)
        EXPECT_EQ(sim.DacLoads().back().dac[i], pcsim::vga::DacColour{})
            << "entry " << i << " after the last fade step";
}

std::vector<FadeCase> FadeCases() {
    return {{"Vga13h", "/FAD /W01", S3_AS_VGA, 320, 200, 8},
            {"Vga12h", "/FAD /W01", S3_AS_VGA, 640, 480, 4},
            {"Vesa", "/VSA /FAD /W01", S3, 640, 480, 8}};
}

INSTANTIATE_TEST_SUITE_P(Dosbox, ViewerFades, ::testing::ValuesIn(FadeCases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(DosboxX, ViewerFades, ::testing::ValuesIn(OnDosboxX(FadeCases())),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Fade steps --------------------------------------------------------------------------

// The pixel value at every point of the mode's screen: the picture drawn with a palette that
// gives each value its own DAC colour, read back.
std::vector<uint8_t> PixelValues(const format::ParsedPicture& picture, ScreenMode mode) {
    format::PictureDescription pic = picture.pic;
    for (int v = 0; v < 256; ++v) {
        pic.palette[3 * v] = static_cast<uint8_t>((v & 0x3F) << 2);
        pic.palette[3 * v + 1] = static_cast<uint8_t>((v >> 6) << 2);
        pic.palette[3 * v + 2] = 0;
    }
    const pcsim::Image coded = testing_support::ExpectedScreen(pic, picture.rows, mode);
    std::vector<uint8_t> values;
    values.reserve(coded.pixels.size());
    for (const pcsim::Rgb& p : coded.pixels)
        values.push_back(static_cast<uint8_t>((p.r >> 2) | (p.g >> 2) << 6));
    return values;
}

// A DAC colour as DOSBox's window shows it on the machine.
pcsim::Rgb WindowColour(const Machine& machine, const pcsim::vga::DacColour& c) {
    const bool cut_bits = std::string_view(machine.type) == "vgaonly" && !IsX(machine);
    auto shown = [&](uint8_t v, uint8_t cut) {
        const uint8_t full = static_cast<uint8_t>(v << 2 | v >> 4);
        return static_cast<uint8_t>(cut_bits ? full & cut : full);
    };
    return {shown(c.red, 0xF8), shown(c.green, 0xFC), shown(c.blue, 0xF8)};
}

// Where a screenshot stands among the simulated PC's DAC loads, from load `from` on: the first
// load i such that every value shows load i's colour below some entry and load i-1's from it on
// (the window caught load i part way, as the viewer writes the entries in order), or -1 when
// none fits. From `from`, because a fade-out passes the fade-in's screens backwards.
int LoadShown(const pcsim::Image& window, const std::vector<uint8_t>& values,
              const std::vector<host::DacLoad>& loads, const Machine& machine, size_t from,
              size_t first_pixel = 0, size_t end_pixel = SIZE_MAX) {
    std::array<std::optional<pcsim::Rgb>, 256> seen{};
    for (size_t j = first_pixel; j < std::min(values.size(), end_pixel); ++j) {
        std::optional<pcsim::Rgb>& colour = seen[values[j]];
        if (colour && !(*colour == window.pixels[j])) return -1;  // one value, two colours
        colour = window.pixels[j];
    }
    for (size_t i = from; i < loads.size(); ++i) {
        bool older = false, fits = true;
        for (int v = 0; v < 256 && fits; ++v) {
            if (!seen[v]) continue;
            const pcsim::Rgb now = WindowColour(machine, loads[i].dac[v]);
            if (!older && *seen[v] == now) continue;
            older = i > 0;
            fits = older && *seen[v] == WindowColour(machine, loads[i - 1].dac[v]);
        }
        if (fits) return static_cast<int>(i);
    }
    return -1;
}

// DOSBox-X draws the frame line by line as the emulated beam goes, each line with the DAC as it
// is then, so a screenshot during a fade shows several loads, one after the other down the
// screen. The load of the first line, when every line shows a load (or one part way) no earlier
// than the line above it; else -1.
int LoadsShownByLine(const pcsim::Image& window, const std::vector<uint8_t>& values,
                     const std::vector<host::DacLoad>& loads, const Machine& machine, size_t from) {
    const size_t width = static_cast<size_t>(window.width);
    int first = -1;
    size_t at = from;
    for (int y = 0; y < window.height; ++y) {
        const int load = LoadShown(window, values, loads, machine, at, y * width, (y + 1) * width);
        if (load < 0) return -1;
        if (y == 0) first = load;
        at = static_cast<size_t>(load);
    }
    return first;
}

struct FadeStepCase {
    Machine machine;
    Picture picture;
    const char* args;
    const char* drawn_for = nullptr;
};

void PrintTo(const FadeStepCase& c, std::ostream* os) {
    *os << TestName(c.machine, c.picture.name, c.args);
}

class FadeSteps : public ::testing::TestWithParam<FadeStepCase> {};

// Slow enough that each fade lasts about a second in DOSBox.
constexpr int FADE_CYCLES = 2000;
constexpr double FADE_IN_SHOTS[] = {0.25, 0.5, 0.75};
constexpr double KEY_AT_SECONDS = 1.5;
constexpr double FADE_OUT_SHOTS[] = {1.75, 2.0, 2.25};
// On a busy host DOSBox-X's emulated time falls behind: later shots too. On a quiet one they
// come once the fade has ended: in text mode, or in the frame of the return to it, which keeps
// the picture's size while the BIOS's mode set has reloaded its own colours; the test passes
// over a late shot that shows no DAC load.
constexpr double LATE_FADE_OUT_SHOTS[] = {2.75, 3.25, 3.75, 4.25};

// Screenshots during the fade-in, and during the fade-out after a key, each show the screen as
// the simulated PC's DAC loads make it, at loads that do not go back; the fade-in ends on the
// picture; at least one screenshot catches a fade part way.
TEST_P(FadeSteps, MatchTheSimulatedPcsDacLoads) {
    SKIP_WITHOUT_DOSBOX();
    const FadeStepCase& c = GetParam();
    const Bytes file = Made(c.picture);
    ASSERT_FALSE(file.empty());
    const format::ParsedPicture picture = format::ReadPictureExecutable(file);
    const ScreenMode mode = testing_support::ModeForDisplay(
        c.drawn_for ? c.drawn_for : c.machine.display, picture.pic.bits_per_pixel);
    const pcsim::Image expected = AsDosboxWindow(
        c.machine, mode, testing_support::ExpectedScreen(picture.pic, picture.rows, mode));
    ASSERT_FALSE(mode == ScreenMode::VGA_13 &&
                 (std::string_view(c.machine.type) == "vgaonly" || IsX(c.machine)))
        << "a doubled window has no one-to-one pixel values";

    host::ViewerRun sim = RunOnSimDisplay(file, c.machine, c.args, {{' ', 0x39, 0}});
    EXPECT_EQ(testing_support::Status(sim), ' ') << sim.Result().stuck;
    const std::vector<host::DacLoad>& loads = sim.DacLoads();
    ASSERT_GE(loads.size(), 512u) << "two fades of 256 steps";

    dosbox::Request request = PictureRequest(c.machine, file, c.args);
    request.cycles = FADE_CYCLES;
    for (double at : FADE_IN_SHOTS) request.steps.push_back({.at_seconds = at, .screenshot = true});
    request.steps.push_back(
        {.at_seconds = KEY_AT_SECONDS, .until = ToDosbox(expected), .key = "space"});
    for (double at : FADE_OUT_SHOTS)
        request.steps.push_back({.at_seconds = at, .screenshot = true});
    const size_t first_late_step = request.steps.size();
    if (IsX(c.machine))
        for (double at : LATE_FADE_OUT_SHOTS)
            request.steps.push_back({.at_seconds = at, .screenshot = true});
    const dosbox::Result box = dosbox::Run(request);
    EXPECT_EQ(box.exit_status, ' ') << box.log;
    ASSERT_EQ(box.steps_done, request.steps.size()) << box.log;

    const std::vector<uint8_t> values = PixelValues(picture, mode);
    int last = 0, part_way = 0;
    for (const dosbox::Screenshot& shot : box.shots) {
        if (request.steps[shot.step].until) {
            EXPECT_TRUE(shot.matched)
                << "faded in: " << Difference(FromDosbox(shot.image), expected);
            continue;
        }
        // Before the mode set and after text mode returns, the window has the text's size.
        if (shot.image.width != expected.width || shot.image.height != expected.height) continue;
        const int load = IsX(c.machine) ? LoadsShownByLine(FromDosbox(shot.image), values, loads,
                                                           c.machine, static_cast<size_t>(last))
                                        : LoadShown(FromDosbox(shot.image), values, loads,
                                                    c.machine, static_cast<size_t>(last));
        std::printf("screenshot at %.2f s: DAC load %d of %zu\n", shot.at_seconds, load,
                    loads.size());
        if (load < 0 && shot.step >= first_late_step) continue;
        EXPECT_GE(load, last) << "at " << shot.at_seconds << " s, no DAC load of the simulated PC "
                              << "shows this screen, or an earlier one than before";
        last = std::max(last, load);
        const bool black_or_picture =
            FromDosbox(shot.image) == pcsim::Image(expected.width, expected.height) ||
            FromDosbox(shot.image) == expected;
        part_way += black_or_picture ? 0 : 1;
    }
    EXPECT_GT(part_way, 0) << "no screenshot caught a fade part way\n" << box.log;
}

// Not on vgaonly: there DOSBox's window takes a DAC change from the next line on, so a screenshot
// mixes two loads line by line where the other machines show one load, or one part way, for
// the whole frame.
std::vector<FadeStepCase> FadeStepCases() {
    return {
        {S3_AS_VGA, Card(4, "640x480", "--rle"), "/VGA /FAD"},
        {S3, Card(8, "640x480", "--raw"), "/VSA /FAD"},
        {ET4000, Photo(256, "--raw"), "/TNG /FAD"},
        {S3, Card(8, "64x40", "--rle"), "/FAD", "vga"},
        {PARADISE, Card(8, "640x480", "--rle"), "/PAR /FAD"},
        {VESA_NO_LFB, Photo(256, "--raw"), "/FAD"},
    };
}

// DOSBox-X doubles mode 13h in both directions on every machine, so a picture in it has no
// one-to-one pixel values there.
std::vector<FadeStepCase> FadeStepCasesOnDosboxX() {
    std::vector<FadeStepCase> cases;
    for (const FadeStepCase& c : OnDosboxX(FadeStepCases()))
        if (!(c.drawn_for && std::string_view(c.drawn_for) == "vga")) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dosbox, FadeSteps, ::testing::ValuesIn(FadeStepCases()),
                         [](const auto& info) {
                             const FadeStepCase& c = info.param;
                             return TestName(c.machine, c.picture.name, c.args);
                         });
INSTANTIATE_TEST_SUITE_P(DosboxX, FadeSteps, ::testing::ValuesIn(FadeStepCasesOnDosboxX()),
                         [](const auto& info) {
                             const FadeStepCase& c = info.param;
                             return TestName(c.machine, c.picture.name, c.args);
                         });

// --- Summary -----------------------------------------------------------------------------

// Prints how many cases the matrix runs on each engine and machine type: screens, fades and
// texts; a type with none shows 0. scripts/test.sh shows it after the suite.
TEST(DosboxMatrix, Summary) {
    struct Count {
        int screens = 0, fades = 0, texts = 0;
    };
    struct Engine {
        dosbox::Engine engine;
        std::vector<ScreenCase> screens;
        std::vector<FadeCase> fades;
        std::vector<FadeStepCase> fade_steps;
        std::vector<TextCase> texts;
    };
    const Engine engines[] = {
        {dosbox::Engine::DOSBOX, ScreenCases(), FadeCases(), FadeStepCases(), TextCases()},
        {dosbox::Engine::DOSBOX_X, ScreenCasesOfDosboxX(), OnDosboxX(FadeCases()),
         FadeStepCasesOnDosboxX(), TextCasesOfDosboxX()},
    };
    std::printf("DOSBox end-to-end matrix, cases per machine type:\n");
    auto print = [](const std::string& type, const Count& n) {
        std::printf("  %-16s %3d  (%d screens, %d fades, %d texts)\n", type.c_str(),
                    n.screens + n.fades + n.texts, n.screens, n.fades, n.texts);
    };
    Count total;
    for (const Engine& e : engines) {
        std::map<std::string, Count> counts;
        for (const std::string& type : dosbox::MachineTypes(e.engine)) counts[type] = {};
        for (const ScreenCase& c : e.screens) ++counts[c.machine.type].screens;
        for (const FadeCase& c : e.fades) ++counts[c.machine.type].fades;
        for (const FadeStepCase& c : e.fade_steps) ++counts[c.machine.type].fades;
        for (const TextCase& c : e.texts) ++counts[c.machine.type].texts;
        std::printf(" %s:\n", dosbox::EngineName(e.engine).c_str());
        Count all;
        for (const std::string& type : dosbox::MachineTypes(e.engine)) {
            const Count& n = counts[type];
            print(type, n);
            all = {all.screens + n.screens, all.fades + n.fades, all.texts + n.texts};
        }
        print("all", all);
        total = {total.screens + all.screens, total.fades + all.fades, total.texts + all.texts};
        EXPECT_EQ(counts.size(), dosbox::MachineTypes(e.engine).size())
            << "a case on a machine type the engine does not have";
    }
    print("both engines", total);
}

}  // namespace
