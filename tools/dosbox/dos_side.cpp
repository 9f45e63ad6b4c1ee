// Request checks, RUN.BAT and the DOSBox configuration for the runner.
#include "tools/dosbox/dos_side.hpp"

#include <algorithm>
#include <stdexcept>

namespace dosbox::detail {
namespace {

// DOSBox 0.74's machine types, which the WebAssembly DOSBox shares.
const std::vector<std::string> DOSBOX_MACHINES = {
    "hercules", "cga",         "tandy",       "pcjr",          "ega",        "vgaonly",
    "svga_s3",  "svga_et3000", "svga_et4000", "svga_paradise", "vesa_nolfb", "vesa_oldvbe",
};

// DOSBox-X's machine types of the IBM PC family (it also has the PC-98, FM Towns and others,
// whose displays are not a PC's): DOSBox's, and an MDA, a CGA on a monochrome monitor, the
// MCGA, an EGA whose 200-line modes show as such, and the other S3 chips.
const std::vector<std::string> DOSBOX_X_MACHINES = {
    "hercules",         "mda",           "cga",           "cga_mono",         "tandy",
    "pcjr",             "ega",           "ega200",        "mcga",             "vgaonly",
    "svga_s3",          "svga_s386c928", "svga_s3vision864", "svga_s3vision868",
    "svga_s3vision964", "svga_s3vision968", "svga_s3trio32", "svga_s3trio64",
    "svga_s3virge",     "svga_s3virgevx", "svga_et3000",   "svga_et4000",      "svga_paradise",
    "vesa_nolfb",       "vesa_oldvbe",
};

// Base names DOS opens as devices whatever the extension.
constexpr std::string_view DEVICE_NAMES[] = {
    "CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3",
};

// Besides letters and digits; '%' is left out because batch files expand it.
constexpr std::string_view NAME_PUNCTUATION = "_-!#$&'()@^{}~";

constexpr size_t MAX_BASE = 8;
constexpr size_t MAX_EXTENSION = 3;
// A command tail holds 126 bytes, and the runner puts a space before the arguments.
constexpr size_t MAX_ARGS = 125;
constexpr size_t MAX_KEY_NAME = 64;
constexpr int MAX_STATUS = 255;
// Keeps times far from clock overflow; no run in this tool set comes near it.
constexpr double MAX_SECONDS = 3600;
// DOSBox takes any positive count; beyond this no host keeps emulated time near real time.
constexpr int MAX_CYCLES = 1'000'000;

[[noreturn]] void Reject(const std::string& what) { throw std::invalid_argument(what); }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           NAME_PUNCTUATION.find(c) != std::string_view::npos;
}

std::string DosFileName(std::string_view name) {
    std::string upper;
    for (char c : name) upper += Upper(c);
    const size_t dot = upper.find('.');
    const std::string base = upper.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : upper.substr(dot + 1);
    const std::string what = "file name " + Quoted(name);
    if (base.empty() || base.size() > MAX_BASE || extension.size() > MAX_EXTENSION ||
        extension.find('.') != std::string::npos) {
        Reject(what + " is not an 8.3 name");
    }
    for (char c : base + extension) {
        if (!IsNameChar(c))
            Reject(what + " has a character DOS names cannot hold: " + Quoted({&c, 1}));
    }
    if (std::ranges::find(DEVICE_NAMES, base) != std::end(DEVICE_NAMES)) {
        Reject(what + " is a DOS device name");
    }
    if (upper == BATCH_NAME || upper == OUTPUT_NAME || upper == STATUS_NAME ||
        upper == SCREEN_NAME || upper == START_NAME || upper == DONE_NAME) {
        Reject(what + " is taken by the runner for its own files");
    }
    return upper;
}

void CheckArgs(std::string_view args) {
    const std::string what = "program arguments " + Quoted(args);
    if (args.size() > MAX_ARGS) {
        Reject(what + " are longer than the " + std::to_string(MAX_ARGS) +
               " bytes a DOS command tail holds");
    }
    bool quoted = false;
    for (char c : args) {
        if (static_cast<unsigned char>(c) < 0x20) Reject(what + " hold a control character");
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '<' || c == '>' || c == '|')) {
            Reject(what + " hold " + Quoted({&c, 1}) +
                   " outside quotes, which the DOS shell takes as redirection");
        }
    }
    if (quoted) Reject(what + " leave a quote open");
    if (!args.empty() && args.back() == ' ')
        Reject(what + " end in a blank, which the DOS shell drops");
}

void CheckKey(std::string_view key, size_t step) {
    const std::string what = "key " + Quoted(key) + " of step " + std::to_string(step);
    if (key.size() > MAX_KEY_NAME) Reject(what + " is too long");
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '+';
        if (!ok) Reject(what + " is not an xdotool key name");
    }
    if (!key.empty() && (key.front() == '+' || key.back() == '+'))
        Reject(what + " is not an xdotool key name");
}

void CheckStep(const Step& step, size_t index) {
    const std::string what = "step " + std::to_string(index);
    if (!(step.at_seconds >= 0 && step.at_seconds <= MAX_SECONDS)) {
        Reject(what + " has a time outside 0.." + std::to_string(int(MAX_SECONDS)) + " seconds");
    }
    if (step.until) {
        const Image& image = *step.until;
        if (image.width <= 0 || image.height <= 0 ||
            image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
            Reject(what + " waits for a picture whose size does not match its pixels");
        }
    }
    CheckKey(step.key, index);
}

std::string EscapePercent(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

DosNames CheckRequest(const Request& request) {
    const std::vector<std::string>& machines = MachineTypes(request.engine);
    if (std::ranges::find(machines, request.machine) == machines.end()) {
        Reject("machine " + Quoted(request.machine) + " is not a machine type of " +
               EngineName(request.engine));
    }
    if (request.visible && request.engine != Engine::DOSBOX)
        Reject(EngineName(request.engine) + " has no window to show");
    if (!(request.timeout_seconds > 0 && request.timeout_seconds <= MAX_SECONDS)) {
        Reject("the time limit must be above 0 and at most " + std::to_string(int(MAX_SECONDS)) +
               " seconds");
    }
    DosNames names;
    for (const auto& [name, contents] : request.files) {
        std::string upper = DosFileName(name);
        if (std::ranges::find(names.files, upper) != names.files.end()) {
            Reject("file name " + Quoted(name) + " is given twice");
        }
        names.files.push_back(std::move(upper));
    }
    std::string program;
    for (char c : request.program) program += Upper(c);
    if (std::ranges::find(names.files, program) == names.files.end()) {
        Reject("program " + Quoted(request.program) + " is not among the files");
    }
    if (!program.ends_with(".COM") && !program.ends_with(".EXE")) {
        Reject("program " + Quoted(request.program) + " is not a .COM or .EXE file");
    }
    names.program = program;
    if (request.cycles < 1 || request.cycles > MAX_CYCLES) {
        Reject("cycles must be from 1 to " + std::to_string(MAX_CYCLES) + ", not " +
               std::to_string(request.cycles));
    }
    CheckArgs(request.args);
    for (size_t i = 0; i < request.steps.size(); ++i) CheckStep(request.steps[i], i);
    return names;
}

std::string RunBatch(std::string_view program, std::string_view args, OutputBy output_by) {
    const std::string output(OUTPUT_NAME), status(STATUS_NAME), screen(SCREEN_NAME);
    const bool by_screen = output_by == OutputBy::SCREEN;
    std::string bat = "@ECHO OFF\r\n";
    if (by_screen) bat += "C:\\" + screen + " C\r\nECHO S>" + std::string(START_NAME) + "\r\n";
    // The drive and backslash stop the shell from taking a program named like a built-in command
    // (DIR.COM, CD.EXE) for that command.
    bat += "C:\\" + EscapePercent(program);
    if (!args.empty()) bat += " " + EscapePercent(args);
    bat += by_screen ? "\r\n" : " > " + output + "\r\n";
    // IF ERRORLEVEL n holds for every status from n up, so the ladder tests from the top. Each
    // ECHO sits behind a label: a false IF would still create the file it redirects to.
    for (int n = MAX_STATUS; n >= 1; --n) {
        bat += "IF ERRORLEVEL " + std::to_string(n) + " GOTO S" + std::to_string(n) + "\r\n";
    }
    for (int n = 0; n <= MAX_STATUS; ++n) {
        bat += ":S" + std::to_string(n) + "\r\n";
        bat += "ECHO " + std::to_string(n) + ">" + status + "\r\n";
        bat += "GOTO DONE\r\n";
    }
    bat += ":DONE\r\n";
    if (by_screen) bat += "C:\\" + screen + " W\r\nECHO D>" + std::string(DONE_NAME) + "\r\n";
    return bat + "EXIT\r\n";
}

std::string DosboxConfig(std::string_view machine, int cycles, std::string_view captures_dir) {
    return ConfigText(machine, cycles) + "captures=" + std::string(captures_dir) + "\n";
}

std::string WasmConfig(Engine engine, std::string_view machine, int cycles) {
    std::string config = ConfigText(machine, cycles);
    if (engine == Engine::DOSBOX_X) {
        // DOSBox-X's BIOS logo would cost about two seconds a run. (Its welcome banner stays:
        // without it the WebAssembly DOSBox-X traps as it boots two to three times as often.)
        config += "fastbioslogo=true\n";
        // Its monochrome monitor is green unless told otherwise; white shows a lit pixel as
        // 0xAAAAAA, as DOSBox does.
        config.insert(config.find("[render]\n") + 9, "monochrome_pal=white\n");
    }
    return config + "[autoexec]\nmount c .\nc:\n" + std::string(BATCH_NAME) + "\n";
}

std::string ConfigText(std::string_view machine, int cycles) {
    return "[sdl]\n"
           "output=surface\n"
           "fullscreen=false\n"
           "autolock=false\n"
           "waitonerror=false\n"
           "[render]\n"
           "scaler=none\n"
           "aspect=false\n"
           "frameskip=0\n"
           "[cpu]\n"
           "core=normal\n"
           "cycles=fixed " +
           std::to_string(cycles) +
           "\n"
           "[mixer]\n"
           "nosound=true\n"
           "[speaker]\n"
           "pcspeaker=false\n"
           "[dos]\n"
           "keyboardlayout=none\n"
           "[dosbox]\n"
           "machine=" +
           std::string(machine) + "\n";
}

int ParseStatus(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 3) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= MAX_STATUS ? value : -1;
}

}  // namespace dosbox::detail

namespace dosbox {

std::string EngineName(Engine engine) {
    switch (engine) {
        case Engine::DOSBOX: return "dosbox";
        case Engine::DOSBOX_X: return "dosbox-x";
        case Engine::DOSBOX_WASM: return "dosbox-wasm";
    }
    return "?";
}

std::optional<Engine> EngineNamed(std::string_view name) {
    for (Engine e : {Engine::DOSBOX, Engine::DOSBOX_X, Engine::DOSBOX_WASM})
        if (EngineName(e) == name) return e;
    return std::nullopt;
}

const std::vector<std::string>& MachineTypes(Engine engine) {
    return engine == Engine::DOSBOX_X ? detail::DOSBOX_X_MACHINES : detail::DOSBOX_MACHINES;
}

}  // namespace dosbox
