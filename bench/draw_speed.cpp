// Prints how long the viewer takes to draw a picture in DOSBox, in emulated time, against two
// floors (bench/dos/floor.S): the least work that leaves the same screen, and the least work
// that keeps the viewer's port sequences. Each picture file is built four times, with the
// viewer, each floor and an empty stub in the viewer's place; TIMER.COM runs it and reports the
// time from EXEC to exit with mode sets left out. The empty stub's time (loading, the launcher)
// is taken off the others. Also prints an estimate for a 386SX-16 with an 8-bit ISA VGA, from
// the viewer's instructions and port time (two runs at different cycle settings tell them
// apart) and its video bytes, and the time DOS takes to load the file from a hard disk of that
// time. Exits with 1 when a run failed, a stub drew another screen than the picture calls for,
// or runs of one stub disagreed.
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

enum class Floor { LEAST, ORDER };

struct Case {
    const char* name;
    const char* machine;
    const char* switch_;
    const char* display;  // as testing_support::ModeForDisplay names it, and the floors' display
    const char* picture;  // "card" or a fixture file
    int width, height, bits;
    bool rle;
    double goal;      // the ratio to reach
    Floor judged_by;  // the floor the goal is judged against
};

// Raw rows: the least work; the palette's sequence is all they keep of the ports, and the ratio
// to the floor that keeps it is shown beside. Bit planes: the floor that writes the map mask
// before every plane row, as the display loop must. Run-length coded rows: a tight decoder,
// which both floors use.
constexpr double RAW_GOAL = 1.05;
constexpr double RLE_GOAL = 1.10;
constexpr double PLANAR_GOAL = 1.05;

const Case CASES[] = {
    {"640x480x8 raw", "svga_et4000", "/TNG", "tseng", "card", 640, 480, 8, false, RAW_GOAL,
     Floor::LEAST},
    {"640x480x8 rle", "svga_et4000", "/TNG", "tseng", "card", 640, 480, 8, true, RLE_GOAL,
     Floor::LEAST},
    {"640x480x8 rle photo", "svga_et4000", "/TNG", "tseng", "photo_256.png", 640, 480, 8, true,
     RLE_GOAL, Floor::LEAST},
    {"640x480x8 raw", "svga_s3", "/VSA", "vesa", "card", 640, 480, 8, false, RAW_GOAL,
     Floor::LEAST},
    {"640x480x8 rle", "svga_s3", "/VSA", "vesa", "card", 640, 480, 8, true, RLE_GOAL, Floor::LEAST},
    {"640x480x8 rle photo", "svga_s3", "/VSA", "vesa", "photo_256.png", 640, 480, 8, true,
     RLE_GOAL, Floor::LEAST},
    {"640x480x4 raw", "vgaonly", "/VGA", "vga", "card", 640, 480, 4, false, PLANAR_GOAL,
     Floor::ORDER},
    {"320x200x8 raw", "svga_s3", "/VGA", "vga", "card", 320, 200, 8, false, RAW_GOAL,
     Floor::LEAST},
    {"320x200x8 rle", "svga_s3", "/VGA", "vga", "card", 320, 200, 8, true, RLE_GOAL, Floor::LEAST},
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
    double Ms() const { return static_cast<double>(elapsed - excluded) / PIT_CLOCKS_PER_MS; }
    double ModeSetMs() const { return static_cast<double>(excluded) / PIT_CLOCKS_PER_MS; }
    double BeforeMs() const { return static_cast<double>(before) / PIT_CLOCKS_PER_MS; }
    double BetweenMs() const { return static_cast<double>(between) / PIT_CLOCKS_PER_MS; }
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

dosbox::Request TimerRequest(const Case& c, const Bytes& timer, const Bytes& file, bool look,
                             int cycles = CYCLES) {
    dosbox::Request request;
    request.machine = c.machine;
    request.cycles = cycles;
    request.files = {{TIMER_NAME, timer}, {PICTURE_NAME, file}};
    request.program = TIMER_NAME;
    request.args = std::string(look ? "/K " : "") + PICTURE_NAME + " /W00 " + c.switch_;
    request.timeout_seconds = RUN_LIMIT_SECONDS;
    return request;
}

// One timing run; the problem, if any, goes into `problem`.
std::optional<Timing> TimeOnce(const Case& c, const Bytes& timer, const Bytes& file, int cycles,
                               std::string& problem) {
    const dosbox::Result result = RunInDosbox(TimerRequest(c, timer, file, false, cycles));
    const std::string output(result.output.begin(), result.output.end());
    std::optional<Timing> timing = ParseTiming(output);
    if (!timing || timing->status != 0) problem = "TIMER.COM printed \"" + output + "\"";
    return timing;
}

// How DOSBox's window shows the screen: vgaonly passes the colours of modes 10h, 12h and 13h
// through 16 bits (5 bits of red and blue, 6 of green) and doubles mode 13h both ways.
dosbox::Image AsWindow(const Case& c, ScreenMode mode, const pcsim::Image& image) {
    const bool cut = std::string(c.machine) == "vgaonly";
    const int scale = cut && mode == ScreenMode::VGA_13 ? 2 : 1;
    dosbox::Image out{image.width * scale, image.height * scale, {}};
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const pcsim::Rgb& p = image.At(x / scale, y / scale);
            const uint8_t r = cut ? p.r & 0xF8 : p.r, g = cut ? p.g & 0xFC : p.g,
                          b = cut ? p.b & 0xF8 : p.b;
            out.rgb.insert(out.rgb.end(), {r, g, b});
        }
    }
    return out;
}

// Whether the stub in `file` draws the screen the picture calls for, on the machine that is
// timed: TIMER /K holds the program at its return to text mode until the window shows it.
bool DrawsTheExpectedScreen(const Case& c, const Bytes& timer, const Bytes& file) {
    const ScreenMode mode = testing_support::ModeForDisplay(c.display, c.bits);
    const dosbox::Image expected = AsWindow(c, mode, testing_support::ExpectedScreen(file, mode));
    dosbox::Request request = TimerRequest(c, timer, file, true);
    request.steps = {{.at_seconds = 0, .until = expected, .key = "Return"}};
    request.timeout_seconds = 20;
    const dosbox::Result result = RunInDosbox(request);
    return !result.shots.empty() && result.shots.front().matched;
}

struct Stubs {
    Bytes viewer, empty;
    std::map<std::string, Bytes> least, order;  // by display
};

// The runs of one case, in the order of Figures::timing.
enum Run { VIEWER, LEAST, ORDER, EMPTY, VIEWER_FAST, EMPTY_FAST, RUNS };
constexpr int FAST_CYCLES = 2 * CYCLES;  // the second setting, to tell instructions from ports

struct Figures {
    std::string problem;
    Timing timing[RUNS];
    bool repeatable = true;
    bool screen[3] = {};  // viewer, least, order
    size_t file_bytes = 0;
    long video_bytes = 0;
};

// The bytes the picture puts into video memory: the rows that fit, each cut at the line's end.
long VideoBytes(const Case& c) {
    const bool small = testing_support::ModeForDisplay(c.display, c.bits) == ScreenMode::VGA_13;
    const int lines = small ? 200 : 480;
    const int line_bytes = c.bits <= 4 ? 80 : small ? 320 : 640;
    const int unit = c.bits <= 4 ? (c.width + 7) / 8 : c.width;
    const int units = c.bits <= 4 ? c.bits : 1;
    return long(std::min(c.height, lines)) * std::min(unit, line_bytes) * units;
}

Figures Measure(const Case& c, const Stubs& stubs, const Bytes& timer) {
    Figures f;
    const convert::IndexedPicture picture = Picture(c);
    const Bytes files[] = {PictureFile(stubs.viewer, picture, c),
                           PictureFile(stubs.least.at(c.display), picture, c),
                           PictureFile(stubs.order.at(c.display), picture, c),
                           PictureFile(stubs.empty, picture, c)};
    const struct {
        const Bytes& file;
        int cycles;
    } runs_of[RUNS] = {{files[0], CYCLES},      {files[1], CYCLES},
                       {files[2], CYCLES},      {files[3], CYCLES},
                       {files[0], FAST_CYCLES}, {files[3], FAST_CYCLES}};
    f.file_bytes = files[0].size();
    f.video_bytes = VideoBytes(c);
    for (int k = 0; k < RUNS; ++k) {
        std::vector<std::future<std::optional<Timing>>> runs;
        std::vector<std::string> problems(REPETITIONS);
        for (int i = 0; i < REPETITIONS; ++i)
            runs.push_back(std::async(std::launch::async, TimeOnce, std::cref(c), std::cref(timer),
                                      std::cref(runs_of[k].file), runs_of[k].cycles,
                                      std::ref(problems[static_cast<size_t>(i)])));
        std::vector<std::optional<Timing>> timings;
        for (auto& r : runs) timings.push_back(r.get());
        for (const std::string& p : problems)
            if (!p.empty()) f.problem = p;
        if (!f.problem.empty()) return f;
        f.timing[k] = *timings.front();
        for (const auto& t : timings) f.repeatable = f.repeatable && *t == *timings.front();
    }
    std::future<bool> screens[3];
    for (int k = 0; k < 3; ++k)
        screens[k] = std::async(std::launch::async, DrawsTheExpectedScreen, std::cref(c),
                                std::cref(timer), std::cref(files[k]));
    for (int k = 0; k < 3; ++k) f.screen[k] = screens[k].get();
    return f;
}

// The 386SX-16 with an 8-bit ISA VGA: each instruction about 3 clocks (2 to 4) at 16 MHz, each
// video byte and each port access about 1 us on the 8-bit bus. The instruction count includes
// the string instructions' elements that move the video bytes, so a little of their time is
// counted twice.
constexpr double PC_CLOCKS_PER_INSTRUCTION = 3;
constexpr double PC_MHZ = 16;
constexpr double PC_US_PER_VIDEO_BYTE = 1.0;
constexpr double PC_US_PER_PORT_ACCESS = 1.0;
// DOSBox's time for a port access: 0.75 us a write, 1 us a read; the viewer mostly writes.
constexpr double DOSBOX_US_PER_PORT_ACCESS = 0.8;
// A hard disk of the time through DOS: 3,600 rpm and 17 sectors a track give 522 KB/s at an
// interleave of 1:1 and 261 KB/s at 2:1; with the head's steps between tracks, about 300 KB/s.
constexpr double DISK_KB_PER_S = 300;

struct Estimate {
    double instructions;  // counted by DOSBox, at 1 cycle each
    double fixed_ms;      // time that does not scale with the cycle setting: port accesses
    double pc_ms, load_ms;
};

// Emulated time is instructions / cycle setting + fixed time, so two settings give both.
Estimate EstimateFor(const Figures& f) {
    const double slow = f.timing[VIEWER].Ms() - f.timing[EMPTY].Ms();
    const double fast = f.timing[VIEWER_FAST].Ms() - f.timing[EMPTY_FAST].Ms();
    Estimate e;
    e.instructions = std::max(0.0, (slow - fast) / (1.0 / CYCLES - 1.0 / FAST_CYCLES));
    e.fixed_ms = std::max(0.0, slow - e.instructions / CYCLES);
    const double ports = e.fixed_ms * 1000 / DOSBOX_US_PER_PORT_ACCESS;
    e.pc_ms = (e.instructions * PC_CLOCKS_PER_INSTRUCTION / PC_MHZ +
               double(f.video_bytes) * PC_US_PER_VIDEO_BYTE + ports * PC_US_PER_PORT_ACCESS) /
              1000;
    e.load_ms = double(f.file_bytes) / 1024 / DISK_KB_PER_S * 1000;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: draw_speed TIMER.COM EMPTY.BIN LEAST_VGA.BIN LEAST_TSENG.BIN "
                     "LEAST_VESA.BIN ORDER_VGA.BIN ORDER_TSENG.BIN ORDER_VESA.BIN\n");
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
    const char* displays[] = {"vga", "tseng", "vesa"};
    for (int i = 0; i < 3; ++i) {
        stubs.least[displays[i]] = ReadBinary(argv[3 + i]);
        stubs.order[displays[i]] = ReadBinary(argv[6 + i]);
    }

    std::printf(
        "Drawing speed in DOSBox: emulated ms at cycles=fixed %d, from EXEC to exit, mode sets\n"
        "left out, the empty stub's time taken off; %d runs of each. Floors: \"least\", the least\n"
        "work that leaves the same screen (the DAC index once for all entries, raw rows in blocks\n"
        "up to the window's end, bit planes plane by plane, a tight run-length decoder);\n"
        "\"order\", the least work that keeps the viewer's port sequences (the DAC index before\n"
        "every entry after the retrace wait and the PEL mask, the 16-colour palette through the\n"
        "BIOS, the map mask before every plane row and all planes after each row, the bank\n"
        "sequences in full). \"judged\": the floor the goal is judged against. \"screen\": the\n"
        "window of the timed machine showed the screen the picture calls for before the return\n"
        "to text mode (viewer, least, order).\n\n",
        CYCLES, REPETITIONS);
    std::printf("%-20s %-12s %-5s %7s %7s %7s %7s %7s %6s %-6s %-4s %s\n", "picture", "machine",
                "", "viewer", "least", "order", "/least", "/order", "goal", "judged", "",
                "screen");
    std::vector<std::future<Figures>> all;
    for (const Case& c : CASES)
        all.push_back(std::async(std::launch::async, Measure, std::cref(c), std::cref(stubs),
                                 std::cref(timer)));
    bool all_repeatable = true;
    bool all_sound = true;  // every case ran and drew the expected screen
    std::vector<Figures> figures;
    for (auto& f : all) figures.push_back(f.get());
    auto ms = [](const Figures& f, Run k) { return f.timing[k].Ms() - f.timing[EMPTY].Ms(); };
    auto same = [](bool b) { return b ? "same" : "DIFFERS"; };
    for (size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        const Figures& f = figures[i];
        if (!f.problem.empty()) {
            std::printf("%-20s %-12s %-5s %s\n", c.name, c.machine, c.switch_, f.problem.c_str());
            all_sound = false;
            continue;
        }
        all_repeatable = all_repeatable && f.repeatable;
        all_sound = all_sound && f.screen[0] && f.screen[1] && f.screen[2];
        const double viewer = ms(f, VIEWER), least = ms(f, LEAST), order = ms(f, ORDER);
        const double judged = viewer / (c.judged_by == Floor::LEAST ? least : order);
        std::printf(
            "%-20s %-12s %-5s %7.2f %7.2f %7.2f %6.3fx %6.3fx %5.2fx %-6s %-4s %s, %s, %s%s\n",
            c.name, c.machine, c.switch_, viewer, least, order, viewer / least, viewer / order,
            c.goal, c.judged_by == Floor::LEAST ? "least" : "order",
            judged <= c.goal ? "met" : "over", same(f.screen[0]), same(f.screen[1]),
            same(f.screen[2]), f.repeatable ? "" : "; runs differ");
    }
    std::printf(
        "\nPhases, emulated ms: \"before\" the first mode set (start-up, command line), and\n"
        "\"between\" the graphics mode set and the return to text mode (palette, line rule,\n"
        "drawing; on VESA also the mode information call); the viewer's mode sets apart.\n\n");
    std::printf("%-20s %-12s %-5s %8s %8s %8s %8s %8s %8s %8s\n", "picture", "machine", "",
                "viewer", "viewer", "least", "least", "order", "order", "viewer");
    std::printf("%-20s %-12s %-5s %8s %8s %8s %8s %8s %8s %8s\n", "", "", "", "before", "between",
                "before", "between", "before", "between", "mode set");
    for (size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        const Figures& f = figures[i];
        if (!f.problem.empty()) continue;
        std::printf("%-20s %-12s %-5s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", c.name,
                    c.machine, c.switch_, f.timing[VIEWER].BeforeMs(), f.timing[VIEWER].BetweenMs(),
                    f.timing[LEAST].BeforeMs(), f.timing[LEAST].BetweenMs(),
                    f.timing[ORDER].BeforeMs(), f.timing[ORDER].BetweenMs(),
                    f.timing[VIEWER].ModeSetMs());
    }
    std::printf(
        "\nOn a real PC, a 386SX-16 with an 8-bit ISA VGA: the viewer's instructions and port time\n"
        "from its DOSBox runs at cycles=fixed %d and %d (emulated time = instructions / cycles +\n"
        "port time; DOSBox's RDTSC counts emulated time, so it is no second clock). Assumed: %.0f\n"
        "clocks an instruction at %.0f MHz, %.0f us a video byte and %.0f us a port access (one of\n"
        "DOSBox's taken as %.1f us); loading: the whole file from a hard disk of the time through\n"
        "DOS at %.0f KB/s. Mode sets left out.\n\n",
        CYCLES, FAST_CYCLES, PC_CLOCKS_PER_INSTRUCTION, PC_MHZ, PC_US_PER_VIDEO_BYTE,
        PC_US_PER_PORT_ACCESS, DOSBOX_US_PER_PORT_ACCESS, DISK_KB_PER_S);
    std::printf("%-20s %-12s %-5s %12s %8s %8s %9s %8s %8s\n", "picture", "machine", "",
                "instructions", "ports", "video", "file", "draw", "load");
    std::printf("%-20s %-12s %-5s %12s %8s %8s %9s %8s %8s\n", "", "", "", "", "ms", "bytes",
                "bytes", "ms", "ms");
    for (size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        const Figures& f = figures[i];
        if (!f.problem.empty()) continue;
        const Estimate e = EstimateFor(f);
        std::printf("%-20s %-12s %-5s %12.0f %8.2f %8ld %9zu %8.0f %8.0f\n", c.name, c.machine,
                    c.switch_, e.instructions, e.fixed_ms, f.video_bytes, f.file_bytes, e.pc_ms,
                    e.load_ms);
    }
    std::printf("\n%s\n", all_repeatable ? "Every run of a stub gave the same figures."
                                         : "Some runs of one stub gave different figures.");
    return all_repeatable && all_sound ? 0 : 1;
}
