// Prints how long `picexe make` takes for each target on one 640 x 480 photograph, side by side
// with pngquant on the same file (16 and 256 colours): wall time of the whole process, the
// median of several runs, the commands taken in turn so that a busy machine slows all alike.
// Each target's median is also given against pngquant's for as many colours: the targets of
// 16 colours or fewer against pngquant 16, vga and svga against pngquant 256.
//
//   convert_speed PICEXE [PHOTO]
//
// Without a photo it takes a mate-backgrounds one when installed, and stops when none is.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: convert_speed PICEXE [PHOTO]\n");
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
    std::printf("640 x 480 photo (%s), wall time in s, %d runs each, taken in turn\n\n",
                photo.filename().c_str(), RUNS);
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
