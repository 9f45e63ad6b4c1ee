// Prints how long the viewer takes to draw a picture in DOSBox, in emulated time, against a
// baseline that puts the same bytes on the same screen with the least work. Each picture file
// is built three times, with the viewer, the baseline and an empty stub in the viewer's place;
// TIMER.COM runs it and reports the time from EXEC to exit with mode sets left out. The empty
// stub's time (loading, the launcher) is taken off the other two. Exits with 1 when a run
// failed, a stub drew another screen than the picture calls for, or runs of one stub disagreed.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/png.hpp"
#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "tools/dosbox/dosbox_run.hpp"
#include "viewer_stub_image.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::ScreenMode;

constexpr int CYCLES = 10000;  // per emulated millisecond
constexpr int REPETITIONS = 5;
constexpr double PIT_CLOCKS_PER_MS = 1193.182;
constexpr const char* PICTURE_NAME = "PIC.EXE";
constexpr const char* TIMER_NAME = "TIMER.COM";
constexpr double RUN_LIMIT_SECONDS = 60;

// DOSBox runs at once: each needs a processor of its own to keep to real time.
std::counting_semaphore<> dosbox_slots(std::max(1u, std::thread::hardware_concurrency()));

dosbox::Result RunInDosbox(const dosbox::Request& request) {
    dosbox_slots.acquire();
    try {
        dosbox::Result result = dosbox::Run(request);
        dosbox_slots.release();
        return result;
    } catch (...) {
        dosbox_slots.release();
        throw;
    }
}

Bytes ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Case {
    const char* name;
    const char* machine;
    const char* switch_;
    const char* display;   // as testing_support::ModeForDisplay names it
    const char* baseline;  // which baseline stub
    const char* picture;   // "card" or a fixture file
    int width, height, bits;
    bool rle;
    double goal;  // the ratio to reach
};

constexpr double RAW_GOAL = 1.15;
constexpr double RLE_GOAL = 1.3;
constexpr double PLANAR_GOAL = 1.5;

const Case CASES[] = {
    {"640x480x8 raw", "svga_et4000", "/TNG", "tseng", "tseng", "card", 640, 480, 8, false,
     RAW_GOAL},
    {"640x480x8 rle", "svga_et4000", "/TNG", "tseng", "tseng", "card", 640, 480, 8, true, RLE_GOAL},
    {"640x480x8 rle photo", "svga_et4000", "/TNG", "tseng", "tseng", "photo_256.png", 640, 480, 8,
     true, RLE_GOAL},
    {"640x480x8 raw", "svga_s3", "/VSA", "vesa", "vesa", "card", 640, 480, 8, false, RAW_GOAL},
    {"640x480x8 rle", "svga_s3", "/VSA", "vesa", "vesa", "card", 640, 480, 8, true, RLE_GOAL},
    {"640x480x4 raw", "vgaonly", "/VGA", "vga", "vga", "card", 640, 480, 4, false, PLANAR_GOAL},
    {"320x200x8 raw", "svga_s3", "/VGA", "vga", "vga", "card", 320, 200, 8, false, RAW_GOAL},
    {"320x200x8 rle", "svga_s3", "/VGA", "vga", "vga", "card", 320, 200, 8, true, RLE_GOAL},
};

convert::IndexedPicture Picture(const Case& c) {
    if (std::string(c.picture) == "card") return convert::MakeTestCard(c.width, c.height, c.bits);
    return convert::ReadIndexedPng(std::string(FIXTURES_DIR) + "/" + c.picture);
}

Bytes PictureFile(std::span<const uint8_t> stub, const convert::IndexedPicture& picture,
                  const Case& c) {
    format::PictureDescription pic;
    pic.width = picture.width;
    pic.height = picture.height;
    pic.bits_per_pixel = c.bits;
    pic.bytes_per_row = c.bits > 4 ? picture.width : (picture.width + 7) / 8;
    pic.compression = c.rle ? picture::COMPRESSION_RLE : 0;
    pic.palette = picture.palette;
    pic.signature = "draw speed benchmark";
    return format::BuildPictureExecutable(stub, pic, format::EncodeRows(pic, picture.indices));
}

// What TIMER.COM printed, in PIT clocks and processor cycles.
struct Timing {
    long elapsed = 0, excluded = 0, cycles = 0, excluded_cycles = 0;
    long before = 0;   // up to the first mode set
    long between = 0;  // from the end of the first mode set to the start of the last
    int status = -1;
    double Ms() const { return (elapsed - excluded) / PIT_CLOCKS_PER_MS; }
    double CycleMs() const { return double(cycles - excluded_cycles) / CYCLES; }
    double ModeSetMs() const { return excluded / PIT_CLOCKS_PER_MS; }
    double BeforeMs() const { return before / PIT_CLOCKS_PER_MS; }
    double BetweenMs() const { return between / PIT_CLOCKS_PER_MS; }
    bool operator==(const Timing&) const = default;
};

std::optional<Timing> ParseTiming(const std::string& text) {
    std::istringstream in(text);
    std::map<std::string, long> fields;
    std::string name;
    long value;
    while (in >> name >> value) fields[name] = value;
    for (const char* key :
         {"elapsed", "excluded", "cycles", "excluded-cycles", "before", "between", "status"})
        if (!fields.count(key)) return std::nullopt;
    return Timing{fields["elapsed"],
                  fields["excluded"],
                  fields["cycles"],
                  fields["excluded-cycles"],
                  fields["before"],
                  fields["between"],
                  static_cast<int>(fields["status"])};
}

dosbox::Request TimerRequest(const Case& c, const Bytes& timer, const Bytes& file, bool look) {
    dosbox::Request request;
    request.machine = c.machine;
    request.cycles = CYCLES;
    request.files = {{TIMER_NAME, timer}, {PICTURE_NAME, file}};
    request.program = TIMER_NAME;
    request.args = std::string(look ? "/K " : "") + PICTURE_NAME + " /W00 " + c.switch_;
    request.timeout_seconds = RUN_LIMIT_SECONDS;
    return request;
}

// One timing run; the problem, if any, goes into `problem`.
std::optional<Timing> TimeOnce(const Case& c, const Bytes& timer, const Bytes& file,
                               std::string& problem) {
    const dosbox::Result result = RunInDosbox(TimerRequest(c, timer, file, false));
    const std::string output(result.output.begin(), result.output.end());
    std::optional<Timing> timing = ParseTiming(output);
    if (!timing || timing->status != 0) problem = "TIMER.COM printed \"" + output + "\"";
    return timing;
}

dosbox::Image ToDosbox(const pcsim::Image& image) {
    dosbox::Image out{image.width, image.height, {}};
    for (const pcsim::Rgb& p : image.pixels) out.rgb.insert(out.rgb.end(), {p.r, p.g, p.b});
    return out;
}

// DOSBox's vgaonly window passes colours through 16 bits; svga_s3 shows the same VGA modes
// with the DAC's colours exact, so the screens are compared there.
const char* ScreenMachine(const Case& c) {
    return std::string(c.machine) == "vgaonly" ? "svga_s3" : c.machine;
}

// Whether the stub in `file` draws the screen the picture calls for: TIMER /K holds the
// program at its return to text mode until the window shows that screen.
bool DrawsTheExpectedScreen(const Case& c, const Bytes& timer, const Bytes& file) {
    const ScreenMode mode = testing_support::ModeForDisplay(c.display, c.bits);
    const dosbox::Image expected = ToDosbox(testing_support::ExpectedScreen(file, mode));
    dosbox::Request request = TimerRequest(c, timer, file, true);
    request.machine = ScreenMachine(c);
    request.steps = {{.at_seconds = 0, .until = expected, .key = "Return"}};
    request.timeout_seconds = 20;
    const dosbox::Result result = RunInDosbox(request);
    return !result.shots.empty() && result.shots.front().matched;
}

struct Stubs {
    Bytes viewer, empty;
    std::map<std::string, Bytes> baselines;
};

struct Figures {
    std::string problem;
    Timing viewer, baseline, empty;
    bool repeatable = true;
    bool viewer_screen = false, baseline_screen = false;
};

Figures Measure(const Case& c, const Stubs& stubs, const Bytes& timer) {
    Figures f;
    const convert::IndexedPicture picture = Picture(c);
    const Bytes files[] = {PictureFile(stubs.viewer, picture, c),
                           PictureFile(stubs.baselines.at(c.baseline), picture, c),
                           PictureFile(stubs.empty, picture, c)};
    Timing* kept[] = {&f.viewer, &f.baseline, &f.empty};
    for (size_t k = 0; k < std::size(files); ++k) {
        std::vector<std::future<std::optional<Timing>>> runs;
        std::vector<std::string> problems(REPETITIONS);
        for (int i = 0; i < REPETITIONS; ++i)
            runs.push_back(std::async(std::launch::async, TimeOnce, std::cref(c), std::cref(timer),
                                      std::cref(files[k]), std::ref(problems[i])));
        std::vector<std::optional<Timing>> timings;
        for (auto& r : runs) timings.push_back(r.get());
        for (const std::string& p : problems)
            if (!p.empty()) f.problem = p;
        if (!f.problem.empty()) return f;
        *kept[k] = *timings.front();
        for (const auto& t : timings) f.repeatable = f.repeatable && *t == *timings.front();
    }
    auto viewer_screen = std::async(std::launch::async, DrawsTheExpectedScreen, c, timer, files[0]);
    f.baseline_screen = DrawsTheExpectedScreen(c, timer, files[1]);
    f.viewer_screen = viewer_screen.get();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: draw_speed TIMER.COM EMPTY.BIN BASELINE_VGA.BIN BASELINE_TSENG.BIN "
                     "BASELINE_VESA.BIN\n");
        return 2;
    }
    if (!dosbox::Available()) {
        std::printf("drawing speed: DOSBox, Xvfb, xdotool or xwd is not installed\n");
        return 1;
    }
    const Bytes timer = ReadBinary(argv[1]);
    Stubs stubs;
    stubs.viewer.assign(viewer_stub_image, viewer_stub_image + viewer_stub_image_size);
    stubs.empty = ReadBinary(argv[2]);
    stubs.baselines = {{"vga", ReadBinary(argv[3])},
                       {"tseng", ReadBinary(argv[4])},
                       {"vesa", ReadBinary(argv[5])}};

    std::printf(
        "Drawing speed in DOSBox: emulated ms at cycles=fixed %d, from EXEC to exit, mode sets\n"
        "left out, the empty stub's time taken off; %d runs of each. \"screen\": the window\n"
        "showed the screen the picture calls for before the return to text mode (viewer,\n"
        "baseline; vgaonly's cases on svga_s3, whose window shows the colours exactly).\n"
        "\"cycles\": the viewer's time again, from RDTSC, as a check of the PIT.\n\n",
        CYCLES, REPETITIONS);
    std::printf("%-20s %-12s %-5s %8s %8s %7s %6s %-5s %8s %8s %7s %s\n", "picture", "machine", "",
                "viewer", "baseline", "ratio", "goal", "", "empty", "mode set", "cycles", "screen");
    std::vector<std::future<Figures>> all;
    for (const Case& c : CASES)
        all.push_back(std::async(std::launch::async, Measure, std::cref(c), std::cref(stubs),
                                 std::cref(timer)));
    bool all_repeatable = true;
    bool all_sound = true;  // every case ran and drew the expected screen
    std::vector<Figures> figures;
    for (auto& f : all) figures.push_back(f.get());
    for (size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        const Figures& f = figures[i];
        if (!f.problem.empty()) {
            std::printf("%-20s %-12s %-5s %s\n", c.name, c.machine, c.switch_, f.problem.c_str());
            all_sound = false;
            continue;
        }
        all_repeatable = all_repeatable && f.repeatable;
        all_sound = all_sound && f.viewer_screen && f.baseline_screen;
        const double viewer = f.viewer.Ms() - f.empty.Ms();
        const double baseline = f.baseline.Ms() - f.empty.Ms();
        const double ratio = viewer / baseline;
        std::printf("%-20s %-12s %-5s %8.1f %8.1f %6.2fx %5.2fx %-5s %8.2f %8.2f %7.1f %s, %s%s\n",
                    c.name, c.machine, c.switch_, viewer, baseline, ratio, c.goal,
                    ratio <= c.goal ? "met" : "over", f.empty.Ms(), f.viewer.ModeSetMs(),
                    f.viewer.CycleMs() - f.empty.CycleMs(), f.viewer_screen ? "same" : "DIFFERS",
                    f.baseline_screen ? "same" : "DIFFERS", f.repeatable ? "" : "; runs differ");
    }
    std::printf(
        "\nPhases, emulated ms: \"before\" the first mode set (start-up, command line), and\n"
        "\"between\" the graphics mode set and the return to text mode (palette, line rule,\n"
        "drawing; on VESA also the mode information call).\n\n");
    std::printf("%-20s %-12s %-5s %9s %9s %9s %9s\n", "picture", "machine", "", "viewer", "viewer",
                "baseline", "baseline");
    std::printf("%-20s %-12s %-5s %9s %9s %9s %9s\n", "", "", "", "before", "between", "before",
                "between");
    for (size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        const Figures& f = figures[i];
        if (!f.problem.empty()) continue;
        std::printf("%-20s %-12s %-5s %9.2f %9.2f %9.2f %9.2f\n", c.name, c.machine, c.switch_,
                    f.viewer.BeforeMs(), f.viewer.BetweenMs(), f.baseline.BeforeMs(),
                    f.baseline.BetweenMs());
    }
    std::printf("\n%s\n", all_repeatable ? "Every run of a stub gave the same figures."
                                         : "Some runs of one stub gave different figures.");
    return all_repeatable && all_sound ? 0 : 1;
}
