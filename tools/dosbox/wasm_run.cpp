// Runs a DOS program in a WebAssembly DOSBox engine: node runs wasm/run.js, which reads the
// request and the drive's files from the run's directory and leaves a JSON result, the frames it
// kept and the program's output and status there.
#include "tools/dosbox/wasm_run.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "screen_com.hpp"
#include "tools/dosbox/run_support.hpp"

namespace dosbox::detail {
namespace {

using namespace std::chrono_literals;

// The runner script and the emulators package's files, where the build found them.
constexpr const char* RUNNER_SCRIPT = PICEXE_WASM_RUNNER;
constexpr const char* EMULATORS_DIST = PICEXE_EMULATORS_DIST;

// node compiles the engine before the script's own time limit starts, and writes its result
// after the program ended: the process as a whole gets this much more.
constexpr auto NODE_MARGIN = 15s;
constexpr auto NODE_GRACE = 2s;
constexpr size_t MAX_RESULT_BYTES = 4 * 1024 * 1024;
// A frame is at most 1280 x 1024 here; the engines' modes are smaller.
constexpr size_t MAX_FRAME_BYTES = 1280 * 1024 * 3;
// DOSBox-X in WebAssembly now and then traps as it boots, the more often the busier the host
// (in device_CON::Write, as the shell starts; on a host with a load of 100, one run in five):
// such a run is started again, up to this often.
constexpr int MAX_ATTEMPTS = 5;
// run.js's exit status after such a trap.
constexpr int ENGINE_TRAPPED = 3;

const char* WasmFile(Engine engine) {
    return engine == Engine::DOSBOX_X ? "wdosbox-x.wasm" : "wdosbox.wasm";
}

// DOSBox-X in WebAssembly has also trapped in DOS_CloseFile as a program with redirected output
// ended: there the output is read from the screen.
OutputBy OutputFor(Engine engine) {
    return engine == Engine::DOSBOX_X ? OutputBy::SCREEN : OutputBy::REDIRECTION;
}

std::string ScriptEngine(Engine engine) {
    return engine == Engine::DOSBOX_X ? "dosbox-x" : "dosbox";
}

Image ReadFrame(const fs::path& path, int width, int height) {
    if (width <= 0 || height <= 0 || size_t(width) * size_t(height) * 3 > MAX_FRAME_BYTES)
        throw std::runtime_error("the engine kept a frame of " + std::to_string(width) + "x" +
                                 std::to_string(height));
    Image image{width, height, ReadFile(path, MAX_FRAME_BYTES + 1)};
    if (image.rgb.size() != size_t(width) * size_t(height) * 3)
        throw std::runtime_error("the engine's frame " + path.filename().string() +
                                 " does not have its size");
    return image;
}

// The line of node's log that says what went wrong: the first that starts with an error's name
// ("RuntimeError: unreachable"), or else the last that is not the engine's own minified code;
// cut short.
std::string Complaint(std::string_view log) {
    constexpr size_t LONGEST = 300;
    std::string last;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string_view line = log.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (colon != std::string_view::npos && colon < 40 &&
            line.substr(0, colon).ends_with("Error") &&
            line.substr(0, colon).find(' ') == std::string_view::npos)
            return std::string(line.substr(0, LONGEST));
        if (line.find_first_not_of(" \t\r^") != std::string_view::npos && line.size() < 4000)
            last = line.substr(0, LONGEST);
        at = end + 1;
    }
    return last;
}

}  // namespace

bool WasmAvailable(Engine engine) {
    std::error_code ignored;
    return FindExecutable("node").has_value() && fs::is_regular_file(RUNNER_SCRIPT, ignored) &&
           fs::is_regular_file(fs::path(EMULATORS_DIST) / WasmFile(engine), ignored);
}

namespace {

// One run of node on a prepared directory: the result, or nullopt when the engine crashed
// (node ended on a WebAssembly trap, leaving no result).
std::optional<Result> Attempt(const Request& request, const fs::path& dir, Log& log) {
    const fs::path node_log = dir / "node.log";
    const auto start = Clock::now();
    std::optional<Process> node;
    {
        const Fd log_fd = OpenLog(node_log);
        node.emplace(std::vector<std::string>{"node", RUNNER_SCRIPT, dir.string()},
                     std::vector<std::string>{"PATH=" + PathVariable(), "HOME=" + dir.string()},
                     std::vector<FdMapping>{{STDOUT_FILENO, log_fd.Get()},
                                            {STDERR_FILENO, log_fd.Get()}});
    }
    log.Add("node started for " + EngineName(request.engine) + ", pid " +
            std::to_string(node->Pid()));
    const auto deadline = start + FromSeconds(request.timeout_seconds) + NODE_MARGIN;
    Result result;
    if (node->WaitUntil(deadline)) {
        log.Add("node " + DescribeStatus(node->Status()));
    } else {
        result.timed_out = true;
        log.Add("node did not end in time; stopping it");
        node->Stop(NODE_GRACE);
    }
    const std::vector<uint8_t> text = ReadFile(dir / "result.json", MAX_RESULT_BYTES);
    const nlohmann::json answer = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!answer.is_object()) {
        const std::string node_text = ReadText(node_log);
        if (result.timed_out) {
            result.log = "--- " + EngineName(request.engine) + " ---\n" + node_text;
            return result;
        }
        const std::string complaint = Complaint(node_text);
        if (WIFEXITED(node->Status()) && WEXITSTATUS(node->Status()) == ENGINE_TRAPPED) {
            log.Add(complaint);
            return std::nullopt;
        }
        throw std::runtime_error("the " + EngineName(request.engine) +
                                 " engine left no result: " + complaint);
    }
    try {
        result.timed_out = result.timed_out || answer.at("timedOut").get<bool>();
        result.steps_done = answer.at("stepsDone").get<size_t>();
        for (const nlohmann::json& shot : answer.at("shots")) {
            const size_t step = shot.at("step").get<size_t>();
            if (step >= request.steps.size()) throw std::runtime_error("a shot of no step");
            const std::string file = shot.at("file").get<std::string>();
            if (file.find('/') != std::string::npos) throw std::runtime_error("a shot elsewhere");
            result.shots.push_back({step, shot.at("at").get<double>(),
                                    shot.at("matched").get<bool>(),
                                    ReadFrame(dir / file, shot.at("width").get<int>(),
                                              shot.at("height").get<int>())});
        }
        answer.at("log").get<std::string>();  // node's log has the same lines
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("the " + EngineName(request.engine) +
                                 " engine's result is not what the runner wrote: " + e.what());
    }
    return result;
}

}  // namespace

Result RunWasm(const Request& request, const DosNames& names) {
    const auto start = Clock::now();
    Log log(start);
    const TempDir dir;
    const fs::path drive = dir.Path() / "c";
    fs::create_directory(drive);
    nlohmann::json files = nlohmann::json::array();
    for (size_t i = 0; i < names.files.size(); ++i) {
        const std::vector<uint8_t>& bytes = request.files[i].second;
        WriteFile(drive / names.files[i],
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        files.push_back(names.files[i]);
    }
    const OutputBy output_by = OutputFor(request.engine);
    WriteFile(drive / BATCH_NAME, RunBatch(names.program, request.args, output_by));
    files.push_back(std::string(BATCH_NAME));
    if (output_by == OutputBy::SCREEN) {
        WriteFile(drive / SCREEN_NAME,
                  std::string_view(reinterpret_cast<const char*>(screen_com), screen_com_size));
        files.push_back(std::string(SCREEN_NAME));
    }

    nlohmann::json steps = nlohmann::json::array();
    for (size_t i = 0; i < request.steps.size(); ++i) {
        const Step& step = request.steps[i];
        nlohmann::json s = {{"at", step.at_seconds},
                            {"screenshot", step.screenshot},
                            {"steady", step.steady},
                            {"key", step.key}};
        if (step.until) {
            const std::string name = "until-" + std::to_string(i) + ".rgb";
            WriteFile(dir.Path() / name,
                      std::string_view(reinterpret_cast<const char*>(step.until->rgb.data()),
                                       step.until->rgb.size()));
            s["until"] = name;
            s["width"] = step.until->width;
            s["height"] = step.until->height;
        }
        steps.push_back(std::move(s));
    }
    const bool by_screen = output_by == OutputBy::SCREEN;
    const nlohmann::json job = {
        {"engine", ScriptEngine(request.engine)},
        {"dist", EMULATORS_DIST},
        {"config", WasmConfig(request.engine, request.machine, request.cycles)},
        {"files", files},
        {"batch", std::string(BATCH_NAME)},
        {"start", std::string(by_screen ? START_NAME : OUTPUT_NAME)},
        {"done", std::string(by_screen ? DONE_NAME : STATUS_NAME)},
        {"results", {std::string(OUTPUT_NAME), std::string(STATUS_NAME)}},
        {"timeout", request.timeout_seconds},
        {"steps", steps},
    };
    WriteFile(dir.Path() / "request.json", job.dump());

    std::optional<Result> attempt;
    for (int tries = 1; !attempt; ++tries) {
        attempt = Attempt(request, dir.Path(), log);
        if (attempt) break;
        if (tries == MAX_ATTEMPTS)
            throw std::runtime_error("the " + EngineName(request.engine) + " engine crashed " +
                                     std::to_string(tries) + " times in a row");
        // A fresh start: nothing of the crashed run may count.
        for (const char* name : {"result.json", "node.log"}) fs::remove(dir.Path() / name);
        for (std::string_view name : {OUTPUT_NAME, STATUS_NAME, START_NAME, DONE_NAME})
            fs::remove(drive / name);
    }
    Result result = std::move(*attempt);
    result.output = ReadFile(drive / OUTPUT_NAME, MAX_OUTPUT_BYTES + 1);
    if (result.output.size() > MAX_OUTPUT_BYTES) {
        result.output.resize(MAX_OUTPUT_BYTES);
        log.Add("output cut after " + std::to_string(MAX_OUTPUT_BYTES) + " bytes");
    }
    result.exit_status = ParseStatus(ReadText(drive / STATUS_NAME));
    log.Add(result.exit_status < 0 ? "no exit status: the program did not return to DOS"
                                   : "exit status " + std::to_string(result.exit_status));
    result.log = log.Take() + result.log + "--- " + EngineName(request.engine) + " ---\n" +
                 ReadText(dir.Path() / "node.log");
    return result;
}

}  // namespace dosbox::detail
