// picexe run: runs a picture executable on the simulated PC.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "animation.hpp"
#include "commands.hpp"
#include "convert/png.hpp"
#include "files.hpp"
#include "format/executable.hpp"
#include "keys.hpp"
#include "pcsim/loader.hpp"
#include "picture_file.hpp"
#include "platform/host/run.hpp"
#include "stub.hpp"

namespace picexe {

namespace {

// Runs a file's picture on a simulated PC and gives out what came of it: the viewer's text, the
// recorded faults, a PNG of the screen, an animated GIF and the exit status. Parsing the command
// line fills one RunOptions, and the callback hands it to Run. Run turns it into a machine
// configuration, checks the options and output names, reads the file, and only then starts the
// machine. The output files come after the run has ended with an exit status, so a stuck viewer
// writes none.
struct RunOptions {
    std::string file;
    std::string display = "vga";
    std::string args;
    std::string keys;
    std::string screen;
    std::string animation;
    std::vector<uint16_t> vesa_modes;
    // Zero in these four numbers means "not given" and leaves the default in place; the ranges
    // checked at parsing exclude zero, so a user cannot ask for it.
    uint16_t vesa_granularity = 0;
    uint16_t vesa_window_size = 0;
    uint16_t vesa_bytes_per_line = 0;
    uint16_t vesa_lines = 0;
    bool vesa_bios_window = false;
    bool vesa_fails = false;
    bool like_dosbox = false;
    bool unchecked = false;
    bool loose_memory = false;
    bool force = false;
    bool screen_given = false;  // -o, even with an empty name
};

// Without this test ApplyVesaOptions would add a VESA BIOS to a display that has none, or refuse a
// CGA run that asked for nothing of the kind.
bool AnyVesaOption(const RunOptions& o) {
    return !o.vesa_modes.empty() || o.vesa_granularity || o.vesa_window_size ||
           o.vesa_bytes_per_line || o.vesa_lines || o.vesa_bios_window || o.vesa_fails;
}

// The VESA BIOS that the options describe, on top of the display's defaults.
void ApplyVesaOptions(const RunOptions& o, pcsim::MachineConfig& config) {
    if (!AnyVesaOption(o)) return;
    if (!config.vesa) {
        if (config.display == pcsim::DisplayKind::CGA ||
            config.display == pcsim::DisplayKind::EGA ||
            config.display == pcsim::DisplayKind::MDA ||
            config.display == pcsim::DisplayKind::HERCULES)
            throw UsageError("--vesa-*: a VESA BIOS needs a VGA-class display");
        config.vesa = pcsim::VesaConfig{};
    }
    pcsim::VesaConfig& v = *config.vesa;
    if (!o.vesa_modes.empty()) v.modes = o.vesa_modes;
    if (o.vesa_granularity) v.granularity_kb = o.vesa_granularity;
    if (o.vesa_window_size) v.window_size_kb = o.vesa_window_size;
    if (o.vesa_bytes_per_line) v.bytes_per_scan_line = o.vesa_bytes_per_line;
    if (o.vesa_lines) v.y_resolution = o.vesa_lines;
    if (o.vesa_bios_window) v.window_function = false;
    // In a VBE status, AL = 4Fh says the function is supported and AH = 01h that it failed: the
    // BIOS is present but refuses the call.
    if (o.vesa_fails) v.status = 0x014F;
}

// Flattens the pixels to red, green and blue bytes in their order, as EncodeRgbPng takes them:
// 64000 pixels give 192000 bytes.
std::vector<uint8_t> ToRgb(const pcsim::Image& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (const pcsim::Rgb& p : image.pixels) {
        rgb.push_back(p.r);
        rgb.push_back(p.g);
        rgb.push_back(p.b);
    }
    return rgb;
}

// What the simulated PC recorded as something real hardware would not accept, one line per
// kind, with the moment it first happened and how often.
void ReportFaults(const std::string& file, const pcsim::Record& record) {
    struct Seen {
        // Points at the event instead of copying it, so the record's events must stay in place
        // until the lines are printed.
        const pcsim::Event* first;
        size_t count;
    };
    std::vector<Seen> seen;
    for (const pcsim::Event& e : record.Events()) {
        if (e.kind != pcsim::EventKind::FAULT) continue;
        // Faults are one kind when their notes are equal, whatever their times. New kinds go to
        // the end, so notes A, B, A give A with a count of 2, then B with 1.
        auto same = std::find_if(seen.begin(), seen.end(),
                                 [&](const Seen& s) { return s.first->note == e.note; });
        if (same == seen.end())
            seen.push_back({&e, 1});
        else
            ++same->count;
    }
    for (const Seen& s : seen) {
        char when[32];
        std::snprintf(when, sizeof when, "%.3f s", static_cast<double>(s.first->time_ns) / 1e9);
        std::cerr << "picexe: " << file << ": fault at " << when << ": " << s.first->note;
        if (s.count > 1) std::cerr << " (" << s.count << " times)";
        std::cerr << "\n";
    }
}

// The simulated PC runs this picexe's viewer on the file's picture, never the file's own code:
// say so when the two differ.
void WarnOfAnotherViewer(const std::string& name, std::span<const uint8_t> file) {
    const format::CarriedViewer viewer = format::CompareViewer(file, ViewerStub());
    if (viewer.match == format::ViewerMatch::DIFFERENT)
        std::cerr << "picexe: warning: " << name << " carries another viewer (" << viewer.end
                  << " bytes, rounded to 16) than this picexe's (" << ViewerStub().size()
                  << " bytes); the simulated PC runs this picexe's viewer on its picture\n";
}

// Throws UsageError for an option it refuses and ToolError for a file that cannot be loaded or a
// viewer that does not finish. The viewer's own exit status is only printed, so a nonzero one is
// no failure here.
void Run(const RunOptions& options) {
    std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(options.display);
    if (!config) throw UsageError("--display: unknown display '" + options.display + "'");
    if (!options.keys.empty()) config->keys = SimulatedKeys(ParseKeys(options.keys));
    ApplyVesaOptions(options, *config);
    config->a000_always_decoded = options.like_dosbox;
    config->strict_program_memory = !options.loose_memory;
    if (options.args.size() > pcsim::MAX_TAIL_LENGTH)
        throw UsageError("--args: " + std::to_string(options.args.size()) +
                         " characters; a DOS command tail holds at most " +
                         std::to_string(pcsim::MAX_TAIL_LENGTH));
    // Elsewhere an empty name means that no screen is wanted, so an empty -o would be silently
    // ignored without this test.
    if (options.screen_given && options.screen.empty())
        throw UsageError("-o: an empty name; give the PNG to write, or leave -o out");
    // The names are checked before the run, so a bad one costs no simulation. CheckNotAnInput is
    // not given the force flag: --force has no say in whether an output may be the picture
    // executable itself.
    if (!options.screen.empty()) CheckNotAnInput(options.screen, {options.file});
    if (!options.animation.empty()) CheckNotAnInput(options.animation, {options.file});
    if (!options.screen.empty()) CheckMayWrite(options.screen, options.force);
    if (!options.animation.empty()) CheckMayWrite(options.animation, options.force);
    // The PNG is passed as if it were an input of the GIF: under one name, the GIF, written
    // second, would meet the PNG just made.
    if (!options.screen.empty() && !options.animation.empty())
        CheckNotAnInput(options.animation, {options.screen});
    const std::vector<uint8_t> file = ReadPictureFile(options.file, options.unchecked);
    WarnOfAnotherViewer(options.file, file);

    // The optional lets the run be constructed inside the try block and still be used after it.
    std::optional<host::ViewerRun> run;
    try {
        run.emplace(*config, file, options.args);
    } catch (const pcsim::LoadError& e) {
        throw ToolError(options.file + ": " + e.what());
    } catch (const host::RunError& e) {
        throw ToolError(options.file + ": " + e.what());
    }
    // The capture and the animation must be requested before Run() starts the machine, for both
    // are taken while it runs.
    run->CaptureScreen({host::CaptureMoment::FIRST_WAIT});
    // The frame callback holds a reference to this object, so it must outlive the run.
    GifAnimation animation;
    if (!options.animation.empty())
        run->RecordAnimation({ANIMATION_FRAME_NS, ANIMATION_MAX_FRAMES,
                              [&animation](const host::Frame& frame) { animation.Add(frame); }});
    const host::RunResult& result = run->Run();
    // The text and the faults are shown before the exit status is tested, so a stuck run still
    // reports them.
    std::cout << result.output;
    ReportFaults(options.file, run->Machine().GetRecord());
    // Past this point exit_status holds a value, which the last line of the function relies on.
    if (!result.exit_status)
        throw ToolError(options.file + ": the viewer could not go on: " + result.stuck);
    std::vector<uint8_t> gif;
    if (!options.animation.empty()) {
        // This comes before the PNG is written, so a run without frames leaves neither file
        // behind.
        if (animation.Frames() == 0)
            throw ToolError(options.file + ": the viewer drew no picture, so --animation has " +
                            "nothing to show; " + options.animation + " not written");
        // A cut animation is still written, with the frames gathered up to the limit.
        if (run->Animation()->Cut())
            std::cerr << "picexe: warning: --animation: stopped at " << ANIMATION_MAX_FRAMES
                      << " frames\n";
        gif = animation.Finish();
    }
    if (!options.screen.empty()) {
        // The capture is null when the viewer never waited; the screen as the run left it is then
        // rendered instead.
        const pcsim::Image* at_wait = run->Screen(host::CaptureMoment::FIRST_WAIT);
        const pcsim::Image& shown = at_wait ? *at_wait : run->Machine().GetAdapter().Render();
        // The force choice is passed again although CheckMayWrite has run, since a file may have
        // appeared under that name meanwhile.
        WriteWholeFile(options.screen,
                       convert::EncodeRgbPng(shown.width, shown.height, ToRgb(shown)),
                       options.force ? Existing::REPLACE : Existing::KEEP);
    }
    if (!gif.empty())
        WriteWholeFile(options.animation, gif, options.force ? Existing::REPLACE : Existing::KEEP);
    std::cout << "exit status: " << static_cast<int>(*result.exit_status) << "\n";
}

}  // namespace

// CLI11 fills the options while parsing, after this function has returned, so they live in a
// shared_ptr that the callback's copy keeps alive.
void AddRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    auto* cmd = app.add_subcommand("run", "Run a picture executable on the simulated PC");
    cmd->footer(
        "Prints what the viewer wrote and \"exit status: N\", the viewer's; on stderr, every\n"
        "fault the simulated PC recorded (something real hardware would not accept).\n"
        "picexe exits with 0 unless it failed itself: 1 for a file it cannot run or a viewer\n"
        "that could not go on, 2 for a usage error. On failure no screen or animation is\n"
        "written.\n");
    cmd->add_option("file", options->file, "Picture executable")->required();
    cmd->add_option(
           "--display", options->display,
           "Display: cga, mda, hercules, ega, vga, vesa, paradise, ati, trident, tseng, oak, "
           "et3000")
        ->capture_default_str();
    cmd->add_option("--args", options->args, "DOS command tail, such as \"/W05 /FAD\"");
    cmd->add_option(
        "--keys", options->keys,
        "Keys pressed, comma-separated, each NAME[@SECONDS after the start]: " + KeyNames() +
            ", or one character. Without keys, Enter is pressed when the viewer "
            "waits for a key");
    auto* screen = cmd->add_option("-o,--screen", options->screen,
                                   "Write the screen, as the viewer first waits, to this PNG");
    cmd->add_option("--animation", options->animation,
                    "Write the screen from the drawn picture through the fades and the wait, "
                    "until text mode returns, to this animated GIF (timed by the simulated clock "
                    "in steps of 20 ms)");
    cmd->add_option("--vesa-modes", options->vesa_modes,
                    "VESA: the mode numbers 4F00h lists (e.g. 0x100 0x101)");
    // Only these powers of two pass; 0 or 3 is refused at parsing, before Run is called.
    cmd->add_option("--vesa-granularity", options->vesa_granularity, "VESA: WinGranularity in KB")
        ->check(CLI::IsMember({1, 2, 4, 8, 16, 32, 64}));
    cmd->add_option("--vesa-window-size", options->vesa_window_size, "VESA: WinSize in KB")
        ->check(CLI::Range(1, 64));
    cmd->add_option("--vesa-bytes-per-line", options->vesa_bytes_per_line,
                    "VESA: BytesPerScanLine of mode 101h")
        ->check(CLI::Range(640, 8192));
    cmd->add_option("--vesa-lines", options->vesa_lines, "VESA: YResolution of mode 101h")
        ->check(CLI::Range(1, 4096));
    cmd->add_flag("--vesa-bios-window", options->vesa_bios_window,
                  "VESA: no window function pointer, so windows move through 4F05h");
    cmd->add_flag("--vesa-fails", options->vesa_fails, "VESA: 4F00h answers failure");
    cmd->add_flag("--like-dosbox", options->like_dosbox,
                  "Memory at A000 reads back in every mode on every display, as in DOSBox");
    cmd->add_flag("--no-strict-memory", options->loose_memory,
                  "Let the viewer read past the first megabyte and write outside video memory "
                  "(which a real PC would punish) instead of stopping the run there");
    AddUncheckedFlag(*cmd, options->unchecked);
    cmd->add_flag("--force", options->force, "Replace an existing screen or animation file");
    // Whether -o was given is known only after parsing, so it is read here and not when the option
    // is added.
    cmd->callback([options, screen] {
        options->screen_given = screen->count() > 0;
        Run(*options);
    });
}

}  // namespace picexe
