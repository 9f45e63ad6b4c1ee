// Prints how long `picexe make` takes for each target on one 640 x 480 photograph, side by side
// with pngquant on the same file (16 and 256 colours): wall time of the whole process, the
// median of several runs, the commands taken in turn so that a busy machine slows all alike.
// Each target's median is also given against pngquant's for as many colours: the targets of
// 16 colours or fewer against pngquant 16, vga and svga against pngquant 256.
//
//   convert_speed [--processors N] PICEXE [PHOTO]
//
// Without a photo it takes a mate-backgrounds one when installed, and stops when none is.
// --processors N runs everything on N of the processors this process may use, as on a small
// machine: each command then sees only those.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int RUNS = 7;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Seconds, or a negative value when the command failed.
double SecondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

}  // namespace

// Keeps this process, and the commands it starts, to the first `count` of its processors;
// returns how many it runs on.
int KeepToProcessors(int count) {
    cpu_set_t allowed, kept;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    CPU_ZERO(&kept);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &kept), ++taken;
    if (taken < count || sched_setaffinity(0, sizeof kept, &kept) != 0) return -1;
    return taken;
}

int main(int argc, char** argv) {
    int processors = 0;  // 0: all this process may use
    if (argc >= 3 && std::string(argv[1]) == "--processors") {
        processors = std::atoi(argv[2]);
        if (processors < 1 || KeepToProcessors(processors) != processors) {
            cpu_set_t allowed;
            const int most = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                 ? CPU_COUNT(&allowed)
                                 : 1;
            std::fprintf(stderr, "convert_speed: --processors %s: give 1 to %d\n", argv[2], most);
            return 2;
        }
        argc -= 2, argv += 2;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: convert_speed [--processors N] PICEXE [PHOTO]\n");
        return 2;
    }
    // Made absolute: the shell would look a bare name up on the PATH.
    const fs::path picexe = fs::absolute(argv[1]);
    const fs::path work = fs::temp_directory_path() / ("convert_speed_" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::path photo = argc == 3 ? fs::path(argv[2]) : fs::path();
    if (photo.empty())
        for (const char* candidate : {"/usr/share/backgrounds/mate/nature/LadyBird.jpg",
                                      "/usr/share/backgrounds/mate/desktop/GreenTraditional.jpg"})
            if (fs::exists(candidate)) {
                photo = candidate;
                break;
            }
    const fs::path in = work / "photo640.png";
    if (photo.empty() || SecondsOf("convert " + Quoted(photo) + " -resize 640x480! " + Quoted(in)) < 0) {
        std::fprintf(stderr, "convert_speed: no photograph to time (give one, or install "
                             "mate-backgrounds and ImageMagick)\n");
        return 1;
    }
    struct Command {
        std::string what, line;
        std::string against;  // the command whose time this one is held to
        std::vector<double> seconds;
    };
    std::vector<Command> commands;
    // Each target against pngquant making as many colours: 16 for the targets of 16 or fewer.
    for (const char* target : {"cga", "hercules", "ega", "vga16", "vga", "svga"}) {
        const bool many = std::string(target) == "vga" || std::string(target) == "svga";
        commands.push_back({std::string("make --target ") + target,
                            Quoted(picexe) + " make " + Quoted(in) + " --target " + target +
                                " --force -o " + Quoted(work / "T.EXE"),
                            many ? "pngquant 256" : "pngquant 16",
                            {}});
    }
    for (const char* colours : {"16", "256"})
        commands.push_back({std::string("pngquant ") + colours,
                            "pngquant --force --output " + Quoted(work / "q.png") + " " + colours +
                                " " + Quoted(in),
                            "",
                            {}});
    for (int run = 0; run < RUNS; ++run)
        for (Command& c : commands) c.seconds.push_back(SecondsOf(c.line));
    std::printf("640 x 480 photo (%s), wall time in s, %d runs each, taken in turn, ",
                photo.filename().c_str(), RUNS);
    if (processors)
        std::printf("on %d processor%s\n\n", processors, processors == 1 ? "" : "s");
    else
        std::printf("on all %u processors\n\n", std::thread::hardware_concurrency());
    for (Command& c : commands) std::sort(c.seconds.begin(), c.seconds.end());
    auto median = [&commands](const std::string& what) {
        for (const Command& c : commands)
            if (c.what == what && c.seconds.front() >= 0) return c.seconds[RUNS / 2];
        return -1.0;
    };
    std::printf("%-24s %8s %8s %8s   %s\n", "command", "median", "fastest", "slowest",
                "median against");
    for (const Command& c : commands) {
        if (c.seconds.front() < 0) {
            std::printf("%-24s failed\n", c.what.c_str());
            continue;
        }
        std::printf("%-24s %8.3f %8.3f %8.3f", c.what.c_str(), c.seconds[RUNS / 2],
                    c.seconds.front(), c.seconds.back());
        if (const double yardstick = c.against.empty() ? -1 : median(c.against); yardstick > 0)
            std::printf("   %.2f x %s", c.seconds[RUNS / 2] / yardstick, c.against.c_str());
        std::printf("\n");
    }
    fs::remove_all(work);
    return 0;
}
