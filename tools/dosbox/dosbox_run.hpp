// Runs one DOS program in DOSBox and returns its output, exit status and screenshots: in the
// native DOSBox on a private Xvfb, or in a WebAssembly DOSBox or DOSBox-X under node, with no X
// display at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dosbox {

// A picture as the window shows it: rows top to bottom, 3 bytes (R, G, B) per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool operator==(const Image&) const = default;
};

// One thing to do while the program runs. Steps run in order; each one first waits (for its
// time, then for its screen), then keeps a screenshot if asked, then presses its key.
struct Step {
    // Not before this many seconds after the program started.
    double at_seconds = 0;
    // Then wait until the window shows exactly this picture. The screenshot that matched (or the
    // last one taken, when the run ended first) is kept in Result::shots.
    std::optional<Image> until{};
    // Keep a screenshot taken after the waiting, just before the key.
    bool screenshot = false;
    // On the WebAssembly engines, take that screenshot once the frame has not changed for a
    // quarter of a second (or two seconds on, when it keeps changing): the engine sends only the
    // lines that change, so a steady frame is the screen the program waits on. The native
    // runner takes it at once.
    bool steady = false;
    // Then press this key: an xdotool key name such as "Escape", "space", "F1", "a", "ctrl+c".
    // Empty: no key.
    std::string key{};
};

struct Screenshot {
    size_t step = 0;        // index into Request::steps
    double at_seconds = 0;  // when it was taken, after the program started
    bool matched = false;   // the step's `until` picture was reached
    Image image;
};

// The emulators a request can run on.
enum class Engine {
    DOSBOX,       // the native DOSBox 0.74, in an X window (a private Xvfb)
    DOSBOX_X,     // DOSBox-X compiled to WebAssembly, run by node with no display
    DOSBOX_WASM,  // DOSBox compiled to WebAssembly, the same way
};

// "dosbox", "dosbox-x", "dosbox-wasm".
std::string EngineName(Engine engine);
std::optional<Engine> EngineNamed(std::string_view name);

// The machine= types the engine takes, in its own order.
const std::vector<std::string>& MachineTypes(Engine engine);

struct Request {
    Engine engine = Engine::DOSBOX;
    // A machine= type of the engine (MachineTypes): on every engine hercules, cga, tandy, pcjr,
    // ega, vgaonly, svga_s3, svga_et3000, svga_et4000, svga_paradise, vesa_nolfb, vesa_oldvbe.
    std::string machine = "svga_s3";
    // Files for the root of drive C, as (8.3 name, contents). RUN.BAT, OUT.TXT and STATUS.TXT are
    // taken by the runner.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The .COM or .EXE among `files` to run.
    std::string program;
    // The command tail, passed byte for byte after one space. At most 125 bytes; no control
    // characters, no trailing blank, quotes in pairs, and < > | only inside quotes, because the
    // DOS shell that starts the program would act on them.
    std::string args;
    std::vector<Step> steps;
    // The whole run, from this call until DOSBox ends, is held to this limit.
    double timeout_seconds = 20;
    // DOSBox's cycles=fixed setting: instructions per emulated millisecond. Emulated time is
    // then the same on every run; at 20000 it runs about as fast as real time.
    int cycles = 20000;
    // On the X display that DISPLAY names, in a window the user sees, instead of on a private
    // Xvfb. Screenshots and keys work the same way there. Native DOSBox only.
    bool visible = false;
};

struct Result {
    // What the program wrote to standard output through DOS, byte for byte (also after a timeout),
    // up to its first megabyte.
    std::vector<uint8_t> output;
    // The program's exit status 0..255, or -1 when it did not return to DOS.
    int exit_status = -1;
    std::vector<Screenshot> shots;
    // Steps fully carried out; fewer than requested when the program ended or time ran out first.
    size_t steps_done = 0;
    // The time limit ended the run.
    bool timed_out = false;
    // What happened, with times, followed by DOSBox's own messages; for failure reports.
    std::string log;
};

// Runs the request. Throws std::invalid_argument for a request DOS cannot carry out as asked and
// std::runtime_error when Xvfb, DOSBox or node cannot be started. Safe to call from several
// threads and processes at once: every run has its own X display or node process, its own
// emulator and temporary directory, all gone when it returns.

Result Run(const Request& request);

// Throws std::invalid_argument as Run would, without starting anything.
void Validate(const Request& request);

// Whether the engine can run here: for DOSBox, dosbox, Xvfb, xdotool and xwd in PATH; for the
// WebAssembly engines, node in PATH and the emulators package installed (npm ci in npm/).
bool Available(Engine engine = Engine::DOSBOX);

// Whether DISPLAY names an X display that accepts this process as a client, so that a visible
// run can go there.
bool DisplayReachable();

}  // namespace dosbox
