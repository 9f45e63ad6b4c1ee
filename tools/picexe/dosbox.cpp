// picexe dosbox: runs a picture executable in DOSBox (native, where it is installed) or in the
// WebAssembly DOSBox or DOSBox-X, which need no display.
#include <cstdio>
#include <iostream>

#include "commands.hpp"
#include "convert/png.hpp"
#include "files.hpp"
#include "keys.hpp"
#include "picture_file.hpp"
#include "tools/dosbox/dosbox_run.hpp"

namespace picexe {

namespace {

// DOSBox takes about a second to start the program and the viewer a moment to draw, so the
// default key comes late enough for the screen to show the whole picture.
constexpr const char* DEFAULT_KEYS = "enter@2";

// CLI11 writes the command line into these fields, so their initial values are the defaults. An
// empty engine means one is chosen at run time, and an empty screen means no picture is wanted.
struct DosboxOptions {
    std::string file;
    std::string engine;
    std::string machine = "svga_s3";
    std::string args;
    std::string keys = DEFAULT_KEYS;
    std::string screen;
    double timeout = 30.0;
    int cycles = 20000;
    bool headless = false;
    bool unchecked = false;
};

// %g drops trailing zeros, so messages say "30" for 30.0 and "2.5" for 2.5.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The engine the options name; without --engine the native DOSBox where it is installed, and
// else DOSBox-X in WebAssembly.
dosbox::Engine ChosenEngine(const DosboxOptions& options) {
    if (options.engine.empty())
        return dosbox::Available(dosbox::Engine::DOSBOX) ? dosbox::Engine::DOSBOX
                                                         : dosbox::Engine::DOSBOX_X;
    const std::optional<dosbox::Engine> engine = dosbox::EngineNamed(options.engine);
    if (!engine)
        throw UsageError("dosbox: --engine: '" + options.engine +
                         "' is not dosbox, dosbox-x or dosbox-wasm");
    return *engine;
}

// Works from the cheapest failure to the dearest: the options are checked, then the request, then
// whether the engine is installed, and only then is the program run. The screen file comes after
// every check on the result.
void RunInDosbox(const DosboxOptions& options) {
    const std::vector<ScriptedKey> keys = ParseKeys(options.keys);
    if (!options.screen.empty()) CheckNotAnInput(options.screen, {options.file});
    const dosbox::Engine engine = ChosenEngine(options);
    dosbox::Request request;
    request.engine = engine;
    request.machine = options.machine;
    // The program gets a fixed DOS name whatever the host file is called, so the host name need
    // not fit DOS's rules. The name here and request.program must stay the same.
    request.files = {{"PIC.EXE", ReadPictureFile(options.file, options.unchecked)}};
    request.program = "PIC.EXE";
    request.args = options.args;
    request.timeout_seconds = options.timeout;
    request.cycles = options.cycles;
    for (const ScriptedKey& key : keys) {
        dosbox::Step step;
        step.at_seconds = key.at_seconds;
        // steps is still empty only for the first key, so at most one step takes a picture:
        // "enter@2,a@4" with --screen gives two steps, and the shot belongs to the one at 2
        // seconds.
        step.screenshot = request.steps.empty() && !options.screen.empty();
        step.steady = step.screenshot;
        step.key = key.x_name;
        request.steps.push_back(step);
    }
    try {
        // Needs the request filled in, steps included. A value it refuses is the user's mistake,
        // so it becomes a UsageError (status 2), not a ToolError (status 1).
        dosbox::Validate(request);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("dosbox: ") + e.what());
    }
    // An engine named with --engine has not been looked for yet, and neither has the DOSBox-X
    // fallback. Testing here gives a message that says what to install.
    if (engine == dosbox::Engine::DOSBOX) {
        if (!dosbox::Available(engine))
            throw ToolError("dosbox: DOSBox, Xvfb, xdotool or xwd is not installed");
        // A window is shown only by the native engine, and only if --headless is absent and a
        // display answers.
        request.visible = !options.headless && dosbox::DisplayReachable();
    } else if (!dosbox::Available(engine)) {
        throw ToolError("dosbox: node or the emulators package (npm ci in npm/) is not installed");
    }

    dosbox::Result result;
    try {
        result = dosbox::Run(request);
    } catch (const std::runtime_error& e) {
        throw ToolError(std::string("dosbox: ") + e.what());
    }
    // Written by length, because DOS output may hold zero bytes. It comes before the checks below,
    // so what the program printed is seen even when the run then counts as failed.
    std::cout.write(reinterpret_cast<const char*>(result.output.data()),
                    static_cast<std::streamsize>(result.output.size()));
    if (result.timed_out)
        throw ToolError(options.file + ": the program did not end within " +
                        Seconds(options.timeout) + " seconds");
    // A negative status marks a program that did not return to DOS, so it must not reach the "exit
    // status" line as if it were the program's own.
    if (result.exit_status < 0)
        throw ToolError(options.file + ": the program did not return to DOS");
    if (!options.screen.empty()) {
        // A shot was asked for with the first key, so having none means the program was over
        // before that key was due.
        if (result.shots.empty())
            throw ToolError(options.file +
                            ": the program ended before the first key, so there "
                            "is no screen to write");
        const dosbox::Image& shot = result.shots.front().image;
        // Being the last step that can fail, this keeps the footer's promise that a failed run
        // writes no screen.
        WriteWholeFile(options.screen, convert::EncodeRgbPng(shot.width, shot.height, shot.rgb));
    }
    // The program's status is only printed: a nonzero one is not an error of picexe and does not
    // change its own exit status.
    std::cout << "exit status: " << result.exit_status << "\n";
}

}  // namespace

void AddDosboxCommand(CLI::App& app) {
    // The options must outlive this function, since CLI11 keeps references to the fields and fills
    // them in later, when it parses. The callback's copy of the pointer keeps them alive as long
    // as the subcommand.
    auto options = std::make_shared<DosboxOptions>();
    auto* cmd =
        app.add_subcommand("dosbox", "Run a picture executable in DOSBox or DOSBox-X");
    cmd->footer(
        "Prints what the program wrote and \"exit status: N\", the program's.\n"
        "picexe exits with 0 unless it failed itself: 1 for a file it cannot run, DOSBox\n"
        "missing or a program that did not end in time, 2 for a usage error. On failure no\n"
        "screen is written.\n");
    cmd->add_option("file", options->file, "Picture executable")->required();
    // No capture_default_str here, unlike the options with a fixed default: the field starts empty
    // and the engine depends on what is installed, so the help text explains the choice in words.
    cmd->add_option("--engine", options->engine,
                    "dosbox (the native DOSBox, in an X window), dosbox-x or dosbox-wasm "
                    "(DOSBox-X or DOSBox in WebAssembly under node, no display needed); "
                    "default: dosbox where it is installed, else dosbox-x");
    cmd->add_option("--machine", options->machine,
                    "Machine type: hercules, cga, ega, vgaonly, svga_s3, svga_et4000, "
                    "svga_paradise, vesa_nolfb, ...; on dosbox-x also mda, cga_mono, mcga, ...")
        ->capture_default_str();
    cmd->add_option("--args", options->args, "DOS command tail, such as \"/W05 /FAD\"");
    cmd->add_option("--keys", options->keys,
                    "Keys pressed, comma-separated, each NAME[@SECONDS after the program "
                    "starts]: " +
                        KeyNames() + ", or one character")
        ->capture_default_str();
    cmd->add_option("-o,--screen", options->screen,
                    "Write the window, as it is just before the first key, to this PNG (on "
                    "the WebAssembly engines, once it has stopped changing)");
    cmd->add_option("--timeout", options->timeout, "Seconds the whole run may take")
        ->capture_default_str();
    cmd->add_option("--cycles", options->cycles,
                    "DOSBox cycles=fixed N: instructions per emulated millisecond, so that "
                    "emulated time repeats from run to run")
        ->capture_default_str();
    cmd->add_flag("--headless", options->headless,
                  "Native DOSBox: run on a private Xvfb even when DISPLAY names a reachable X "
                  "display; without it the DOSBox window shows there");
    AddUncheckedFlag(*cmd, options->unchecked);
    // Runs once the command line is parsed, so RunInDosbox sees the final values. Capturing the
    // pointer by value matters: a reference would dangle after this function returns.
    cmd->callback([options] { RunInDosbox(*options); });
}

}  // namespace picexe
