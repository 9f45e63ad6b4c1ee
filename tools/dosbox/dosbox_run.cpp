// Runs a DOS program in DOSBox on a private Xvfb: setting up, carrying out the steps, tidying up.
#include "tools/dosbox/dosbox_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "tools/dosbox/dos_side.hpp"
#include "tools/dosbox/process.hpp"
#include "tools/dosbox/run_support.hpp"
#include "tools/dosbox/wasm_run.hpp"
#include "tools/dosbox/xwd.hpp"

namespace dosbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using detail::Clock;
using detail::Fd;
using detail::Process;
using detail::FirstLine;
using detail::FromSeconds;
using detail::Log;
using detail::OpenLog;
using detail::PathVariable;
using detail::ReadFile;
using detail::ReadText;
using detail::Seconds;
using detail::TempDir;
using detail::WriteFile;
using detail::MAX_OUTPUT_BYTES;

constexpr auto SCREEN_POLL = 50ms;
constexpr auto START_POLL = 5ms;
constexpr auto WINDOW_POLL = 50ms;
// How long one xwd or xdotool may take.
constexpr auto TOOL_LIMIT = 5s;
// A display that does not answer within this time is taken as not there.
constexpr auto DISPLAY_PROBE_LIMIT = 3s;
// SIGTERM ends DOSBox at once and keeps what the program wrote; SIGKILL would lose it.
constexpr auto DOSBOX_GRACE = 3s;
constexpr auto XVFB_GRACE = 2s;
constexpr std::string_view XVFB_SCREEN = "1024x768x24";
constexpr int XVFB_DISPLAY_FD = 3;
constexpr const char* TOOLS[] = {"dosbox", "Xvfb", "xdotool", "xwd"};

// DISPLAY and the X authority file, as this process has them. The children run with HOME set
// to the run's own directory, so the authority file is named explicitly: the default one in
// the user's home would otherwise not be found. Empty when DISPLAY is not set.
std::vector<std::string> UserDisplayEnvironment() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return {};
    std::vector<std::string> env{"DISPLAY=" + std::string(display)};
    const char* authority = std::getenv("XAUTHORITY");
    const char* home = std::getenv("HOME");
    if (authority && *authority) {
        env.push_back("XAUTHORITY=" + std::string(authority));
    } else if (home && *home) {
        env.push_back("XAUTHORITY=" + std::string(home) + "/.Xauthority");
    }
    return env;
}

// Starts Xvfb on a display number it picks itself: with -displayfd it takes the first one
// whose socket is free, which no other server can hold at the same time, and reports the
// number once it accepts clients. Nothing when the run's time limit comes first: on a busy
// machine that is the limit running out, not a fault of Xvfb.
std::optional<int> StartXvfb(std::optional<Process>& xvfb, const fs::path& dir, const std::string& path_var,
              Clock::time_point deadline) {
    Fd display_read, display_write;
    detail::MakePipe(display_read, display_write);
    const fs::path log_path = dir / "xvfb.log";
    Fd log = OpenLog(log_path);
    xvfb.emplace(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(XVFB_DISPLAY_FD), "-screen",
                                 "0", std::string(XVFB_SCREEN), "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{"PATH=" + path_var, "HOME=" + dir.string()},
        std::vector<detail::FdMapping>{{STDOUT_FILENO, log.Get()},
                                       {STDERR_FILENO, log.Get()},
                                       {XVFB_DISPLAY_FD, display_write.Get()}});
    display_write.Reset();

    std::string reply;
    while (reply.find('\n') == std::string::npos) {
        pollfd pfd{display_read.Get(), POLLIN, 0};
        const int ready = poll(&pfd, 1, detail::MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return std::nullopt;
        if (ready < 0) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        char buffer[32];
        const ssize_t got = read(display_read.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            throw std::runtime_error("Xvfb ended without a display: " + ReadText(log_path));
        }
        reply.append(buffer, static_cast<size_t>(got));
    }
    const size_t digits = reply.find_first_not_of("0123456789");
    if (digits == 0 || digits > 5)
        throw std::runtime_error("Xvfb reported display \"" + FirstLine(reply) + "\"");
    return std::stoi(reply.substr(0, digits));
}

// Drives DOSBox once it runs: waits for the program, then carries out the steps.
class Driver {
public:
    Driver(Process& dosbox, std::vector<std::string> env, Clock::time_point deadline,
           const fs::path& output_file, Log& log)
        : dosbox_(dosbox),
          env_(std::move(env)),
          deadline_(deadline),
          output_file_(output_file),
          log_(log) {}

    // The shell creates OUT.TXT just before it starts the program, so its appearance marks the
    // start. Keys sent earlier, while DOSBox boots, would be lost.
    bool WaitForProgramStart() {
        while (!fs::exists(output_file_)) {
            if (!Pause(Clock::now() + START_POLL)) return false;
        }
        started_ = Clock::now();
        log_.Add("program started");
        return true;
    }

    void RunSteps(const std::vector<Step>& steps, Result& result) {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (!RunStep(steps[i], i, result)) return;
            ++result.steps_done;
        }
    }

private:
    bool RunStep(const Step& step, size_t index, Result& result) {
        const std::string name = "step " + std::to_string(index);
        if (!Pause(started_ + FromSeconds(step.at_seconds))) return Ended(name);
        if (step.until) {
            if (!WaitForScreen(*step.until, index, result))
                return Ended(name + " (waiting for its picture)");
        } else if (step.screenshot) {
            std::optional<Image> image = Shoot();
            // xwd fails now and then while the window changes size: try again shortly.
            while (!image && Pause(Clock::now() + SCREEN_POLL)) image = Shoot();
            if (!image) return Ended(name + " (taking its screenshot)");
            Keep(index, false, std::move(*image), result);
        }
        if (!step.key.empty()) Press(step.key);
        return true;
    }

    bool WaitForScreen(const Image& expected, size_t index, Result& result) {
        std::optional<Image> last;
        size_t taken = 0;
        while (true) {
            const auto next = Clock::now() + SCREEN_POLL;
            std::optional<Image> image = Shoot();
            if (image) {
                ++taken;
                if (*image == expected) {
                    log_.Add("step " + std::to_string(index) + ": picture reached after " +
                             std::to_string(taken) + " screenshots");
                    Keep(index, true, std::move(*image), result);
                    return true;
                }
                last = std::move(image);
            }
            if (!Pause(next)) break;
        }
        if (last) {
            log_.Add("step " + std::to_string(index) + ": picture not reached; the last of " +
                     std::to_string(taken) + " screenshots is " + std::to_string(last->width) +
                     "x" + std::to_string(last->height) + ", expected " +
                     std::to_string(expected.width) + "x" + std::to_string(expected.height));
            Keep(index, false, std::move(*last), result);
        }
        return false;
    }

    void Keep(size_t index, bool matched, Image image, Result& result) {
        result.shots.push_back(
            {index, Seconds(Clock::now() - started_), matched, std::move(image)});
    }

    // Sleeps until `until`; false when DOSBox ends or the time limit comes first.
    bool Pause(Clock::time_point until) {
        if (until >= deadline_) {
            dosbox_.WaitUntil(deadline_);
            return false;
        }
        return !dosbox_.WaitUntil(until);
    }

    bool Ended(const std::string& what) {
        log_.Add(dosbox_.Exited() ? "DOSBox ended before " + what + " was done"
                                  : "time limit reached in " + what);
        return false;
    }

    Clock::time_point ToolDeadline() const {
        return std::min(deadline_, Clock::now() + TOOL_LIMIT);
    }

    // SDL creates the window while DOSBox starts; searching again instead of xdotool's --sync
    // keeps a DOSBox that ends early from hanging the search.
    bool FindWindow() {
        if (!window_.empty()) return true;
        const std::vector<std::string> search{
            "xdotool", "search", "--pid", std::to_string(dosbox_.Pid()), "--class", "dosbox"};
        while (true) {
            const auto next = Clock::now() + WINDOW_POLL;
            const detail::Captured found = detail::RunCaptured(search, env_, ToolDeadline());
            const std::string first = FirstLine(std::string(found.out.begin(), found.out.end()));
            if (found.finished && !first.empty()) {
                window_ = first;
                log_.Add("window " + window_);
                return true;
            }
            if (!Pause(next)) return false;
        }
    }

    std::optional<Image> Shoot() {
        if (!FindWindow()) return std::nullopt;
        const detail::Captured dump =
            detail::RunCaptured({"xwd", "-silent", "-id", window_}, env_, ToolDeadline());
        if (!dump.finished && Clock::now() >= deadline_)
            return std::nullopt;  // the run's limit, not xwd's
        if (!dump.finished || dump.status != 0) {
            Complain("xwd " +
                     (dump.finished ? detail::DescribeStatus(dump.status) : "took too long") +
                     ": " + FirstLine(dump.err));
            return std::nullopt;
        }
        try {
            return ParseXwd(dump.out);
        } catch (const std::runtime_error& e) {
            Complain(e.what());
            return std::nullopt;
        }
    }

    // A key that ends the program can take the window with it before xdotool sends the release,
    // so a failure here is worth a log line but does not stop the run.
    void Press(const std::string& key) {
        if (!FindWindow()) return;
        const detail::Captured sent =
            detail::RunCaptured({"xdotool", "key", "--window", window_, key}, env_, ToolDeadline());
        if (sent.finished && sent.status == 0) {
            log_.Add("key " + key);
        } else {
            log_.Add("key " + key + ": xdotool " +
                     (sent.finished ? detail::DescribeStatus(sent.status) : "took too long") +
                     ": " + FirstLine(sent.err));
        }
    }

    // Screenshots fail now and then while the window changes size; one line per kind is enough.
    void Complain(const std::string& what) {
        if (what != last_complaint_) log_.Add(what);
        last_complaint_ = what;
    }

    Process& dosbox_;
    std::vector<std::string> env_;
    Clock::time_point deadline_;
    fs::path output_file_;
    Log& log_;
    Clock::time_point started_;
    std::string window_;
    std::string last_complaint_;
};

}  // namespace

Result Run(const Request& request) {
    const detail::DosNames names = detail::CheckRequest(request);
    if (request.engine != Engine::DOSBOX) return detail::RunWasm(request, names);
    const auto start = Clock::now();
    const auto deadline = start + FromSeconds(request.timeout_seconds);
    Log log(start);

    const TempDir dir;
    const fs::path drive = dir.Path() / "c";
    const fs::path captures = dir.Path() / "captures";
    fs::create_directory(drive);
    fs::create_directory(captures);
    for (size_t i = 0; i < names.files.size(); ++i) {
        const std::vector<uint8_t>& bytes = request.files[i].second;
        WriteFile(drive / names.files[i],
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    WriteFile(drive / detail::BATCH_NAME, detail::RunBatch(names.program, request.args));
    const fs::path config = dir.Path() / "dosbox.conf";
    WriteFile(config, detail::DosboxConfig(request.machine, request.cycles, captures.string()));

    const std::string path_var = PathVariable();
    std::optional<Process> xvfb;
    std::vector<std::string> env{"PATH=" + path_var, "HOME=" + dir.Path().string(),
                                 "SDL_AUDIODRIVER=dummy"};
    if (request.visible) {
        const std::vector<std::string> user = UserDisplayEnvironment();
        if (user.empty())
            throw std::runtime_error("no X display to show DOSBox on: DISPLAY is not set");
        env.insert(env.end(), user.begin(), user.end());
        log.Add("on the user's display, " + user.front());
    } else {
        const std::optional<int> display = StartXvfb(xvfb, dir.Path(), path_var, deadline);
        if (!display) {
            Result result;
            result.timed_out = true;
            log.Add("time limit reached before Xvfb reported a display");
            if (!xvfb->Stop(XVFB_GRACE)) log.Add("Xvfb ignored SIGTERM and was killed");
            result.log = log.Take() + "--- Xvfb ---\n" + ReadText(dir.Path() / "xvfb.log");
            return result;
        }
        log.Add("Xvfb on display :" + std::to_string(*display));
        env.push_back("DISPLAY=:" + std::to_string(*display));
    }
    const fs::path dosbox_log = dir.Path() / "dosbox.log";
    std::optional<Process> dosbox;
    {
        const Fd log_fd = OpenLog(dosbox_log);
        dosbox.emplace(std::vector<std::string>{"dosbox", "-conf", config.string(), "-c",
                                                "mount c \"" + drive.string() + "\"", "-c",
                                                "c:", "-c", std::string(detail::BATCH_NAME)},
                       env,
                       std::vector<detail::FdMapping>{{STDOUT_FILENO, log_fd.Get()},
                                                      {STDERR_FILENO, log_fd.Get()}});
    }
    log.Add("DOSBox started, pid " + std::to_string(dosbox->Pid()));

    Result result;
    Driver driver(*dosbox, env, deadline, drive / detail::OUTPUT_NAME, log);
    if (driver.WaitForProgramStart()) {
        driver.RunSteps(request.steps, result);
    } else {
        log.Add(dosbox->Exited() ? "DOSBox ended before the program started"
                                 : "time limit reached before the program started");
    }

    if (dosbox->WaitUntil(deadline)) {
        log.Add("DOSBox " + detail::DescribeStatus(dosbox->Status()));
    } else {
        result.timed_out = true;
        log.Add("time limit reached; stopping DOSBox");
        if (!dosbox->Stop(DOSBOX_GRACE))
            log.Add("DOSBox ignored SIGTERM and was killed: output may be cut short");
    }
    if (xvfb && !xvfb->Stop(XVFB_GRACE)) log.Add("Xvfb ignored SIGTERM and was killed");

    result.output = ReadFile(drive / detail::OUTPUT_NAME, MAX_OUTPUT_BYTES + 1);
    if (result.output.size() > MAX_OUTPUT_BYTES) {
        result.output.resize(MAX_OUTPUT_BYTES);
        log.Add("output cut after " + std::to_string(MAX_OUTPUT_BYTES) + " bytes");
    }
    result.exit_status = detail::ParseStatus(ReadText(drive / detail::STATUS_NAME));
    log.Add(result.exit_status < 0 ? "no exit status: the program did not return to DOS"
                                   : "exit status " + std::to_string(result.exit_status));
    result.log = log.Take() + "--- DOSBox ---\n" + ReadText(dosbox_log);
    return result;
}

void Validate(const Request& request) { detail::CheckRequest(request); }

bool DisplayReachable() {
    std::vector<std::string> env = UserDisplayEnvironment();
    if (env.empty() || !detail::FindExecutable("xdotool")) return false;
    env.push_back("PATH=" + PathVariable());
    const detail::Captured probe = detail::RunCaptured({"xdotool", "getdisplaygeometry"}, env,
                                                       Clock::now() + DISPLAY_PROBE_LIMIT);
    return probe.finished && probe.status == 0;
}

bool Available(Engine engine) {
    if (engine != Engine::DOSBOX) return detail::WasmAvailable(engine);
    for (const char* tool : TOOLS) {
        if (!detail::FindExecutable(tool)) return false;
    }
    return true;
}

}  // namespace dosbox
