// picexe: makes MS-DOS picture executables, inspects them, and runs them on a simulated PC.
#include <malloc.h>

#include <iostream>

#include "commands.hpp"
#include "files.hpp"
#include "status.hpp"
#include "stub.hpp"
#include "version.hpp"

namespace {

constexpr const char* EXIT_STATUSES =
    "Exit status: 0 success; 1 failure (a file that cannot be read, is not what the command\n"
    "needs, or cannot be written; a run that could not go on); 2 usage error (an unknown\n"
    "command or option, a bad option value). A command that fails writes no file.\n";

// One line, as for every other error, with where to read more.
std::string UsageLine(const CLI::App* app, const CLI::Error& e) {
    std::string help = "picexe help";
    for (const CLI::App* command : app->get_subcommands()) help += " " + command->get_name();
    return std::string("picexe: ") + e.what() + " (see '" + help + "')\n";
}

// Runs the command line; returns the exit status.
int Picexe(CLI::App& app, int argc, char** argv) {
    return picexe::StatusOf(app, [&] {
        // Left to the parser, a word that names no command would be reported as a missing one.
        if (argc > 1 && argv[1][0] != '-') picexe::CheckCommandName(app, argv[1]);
        app.parse(argc, argv);
    });
}

// A conversion allocates and frees pictures of megabytes at every step. glibc serves blocks that
// large with fresh pages from the kernel and hands them back on free, and faulting the pages in
// again cost more than the eye's blur over them: held by the allocator, they are reused.
void KeepLargeBlocks() {
    constexpr int LARGEST_MAPPED = 32 << 20;  // glibc's ceiling for the mapping threshold
    mallopt(M_MMAP_THRESHOLD, LARGEST_MAPPED);
    mallopt(M_TRIM_THRESHOLD, 2 * LARGEST_MAPPED);
}

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocks();
    CLI::App app{
        "picexe - self-displaying pictures for MS-DOS.\n"
        "Makes a DOS executable that shows one picture on CGA, EGA, VGA, Hercules or super VGA\n"
        "displays, inspects such files, and runs them on a simulated PC and in DOSBox.",
        "picexe"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("picexe ") + picexe::VERSION + ", viewer stub " +
                                          std::to_string(picexe::ViewerStub().size()) + " bytes");
    app.failure_message(UsageLine);
    app.footer(EXIT_STATUSES);
    picexe::AddMakeCommand(app);
    picexe::AddInfoCommand(app);
    picexe::AddRunCommand(app);
    picexe::AddDosboxCommand(app);
    picexe::AddSheetCommand(app);
    picexe::AddStudioCommand(app);
    picexe::AddHelpCommand(app);
    const int status = Picexe(app, argc, argv);
    // What a command printed is its result: a full disk or a closed pipe is a failure too.
    if (!std::cout.flush() && status == 0) {
        std::cerr << "picexe: standard output: write error\n";
        return picexe::EXIT_FAILED;
    }
    return status;
}
