// Prints how long the picexe commands take on the host for a 640 x 480 picture: wall time of
// the whole process, the median of several runs.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/dosbox/process.hpp"

namespace {

namespace fs = std::filesystem;
using dosbox::detail::Clock;

// An odd count gives the sorted times a true middle: with 9 runs, main takes index 9 / 2 = 4,
// which has four times on either side.
constexpr int REPETITIONS = 9;
// The limit applies to a single run: TimeOnce adds it to that run's own start, so a slow command
// does not shorten the time left for the next.
constexpr auto RUN_LIMIT = std::chrono::seconds(60);

struct Command {
    const char* what;
    std::vector<std::string> args;  // after the picexe path; {DIR} is the work folder
};

// Replaces the first {DIR} in each argument and passes the others on unchanged: with dir "/tmp/d",
// "{DIR}/CARD.EXE" becomes "/tmp/d/CARD.EXE".
std::vector<std::string> Expanded(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> out;
    // Taken by value, because replace() edits the string and main expands the same table entry
    // again for every repetition.
    for (std::string a : args) {
        if (size_t at = a.find("{DIR}"); at != std::string::npos) a.replace(at, 5, dir);
        out.push_back(a);
    }
    return out;
}

// Milliseconds, or a negative value when the command failed.
double TimeOnce(const std::string& picexe, const std::vector<std::string>& args) {
    std::vector<std::string> argv{picexe};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = Clock::now();
    const dosbox::detail::Captured run =
        dosbox::detail::RunCaptured(argv, {"PATH=/usr/bin:/bin"}, start + RUN_LIMIT);
    // Read before the result is checked, so that reporting a failure is not part of the time.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The exit code means something only once WIFEXITED holds, so the order of these tests
    // matters.
    if (!run.finished || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", args.front().c_str(), run.err.c_str());
        // No real time is negative, so after main's sort a failed run stands at the front.
        return -1;
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: host_speed PICEXE FIXTURES_DIR\n");
        return 2;
    }
    const std::string picexe = argv[1];
    const std::string fixtures = argv[2];
    const fs::path dir = fs::temp_directory_path() / ("host_speed_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string photo = fixtures + "/photo_256.png";
    // The order matters: the make commands leave CARD.EXE, PHOTO.EXE and PHOTORLE.EXE in the work
    // folder, and the info and run commands below read them.
    const std::vector<Command> commands = {
        {"make, test card 640x480x8",
         {"make", "--test-card", "--size", "640x480", "--bits", "8", "--force", "-o",
          "{DIR}/CARD.EXE"}},
        {"make, photo_256.png", {"make", photo, "--force", "-o", "{DIR}/PHOTO.EXE"}},
        {"make, photo_256.png --rle",
         {"make", photo, "--rle", "--force", "-o", "{DIR}/PHOTORLE.EXE"}},
        {"info, photo", {"info", "{DIR}/PHOTO.EXE"}},
        {"run, photo on vesa", {"run", "{DIR}/PHOTO.EXE", "--display", "vesa", "--args", "/VSA"}},
        {"run, photo on tseng -o",
         {"run", "{DIR}/PHOTO.EXE", "--display", "tseng", "--args", "/TNG", "--force",
          "-o", "{DIR}/SCREEN.PNG"}},
        {"run, photo rle on vesa",
         {"run", "{DIR}/PHOTORLE.EXE", "--display", "vesa", "--args", "/VSA"}},
        {"run, test card on vga", {"run", "{DIR}/CARD.EXE", "--display", "vga", "--args", "/VGA"}},
    };
    std::printf("Host: picexe commands on a 640 x 480 picture, wall time in ms, %d runs each\n\n",
                REPETITIONS);
    std::printf("%-28s %9s %9s %9s\n", "command", "median", "fastest", "slowest");
    for (const Command& c : commands) {
        std::vector<double> ms;
        for (int i = 0; i < REPETITIONS; ++i) ms.push_back(TimeOnce(picexe, Expanded(c.args, dir)));
        std::sort(ms.begin(), ms.end());
        // After sorting, the front shows whether any run failed; a single failure withholds the
        // figures of the whole row, since the -1 would shift the median.
        if (ms.front() < 0) {
            std::printf("%-28s failed\n", c.what);
            continue;
        }
        std::printf("%-28s %9.1f %9.1f %9.1f\n", c.what, ms[ms.size() / 2], ms.front(), ms.back());
    }
    fs::remove_all(dir);
    return 0;
}
